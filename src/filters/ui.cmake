# SPDX-License-Identifier: GPL-3.0-or-later
# The filter windows, the exclusion window and the age criterion's controls.
target_sources(kelvanor_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CriterionControls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExclusionWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterWindows.cpp
)
target_link_libraries(kelvanor_ui PUBLIC kelvanor_filters kelvanor_scan)
