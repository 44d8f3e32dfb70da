# SPDX-License-Identifier: GPL-3.0-or-later
# The filter windows, the exclusion window and the age criterion's controls.
add_library(kelvanor_filters_ui STATIC
    CriterionControls.cpp
    ExclusionWindow.cpp
    FilterCommands.cpp
    FilterWindows.cpp
)
kelvanor_headers(kelvanor_filters_ui
    CriterionControls.h ExclusionWindow.h FilterCommands.h FilterWindows.h)
target_link_libraries(kelvanor_filters_ui PUBLIC kelvanor_filters kelvanor_services_ui
                                                 kelvanor_warnings)
