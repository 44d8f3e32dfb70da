# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(kelvanor_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AboutWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BusyHold.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HoverHints.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LeaveCloser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PathListBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Twips.cpp
)
target_link_libraries(kelvanor_ui PUBLIC kelvanor_services)
