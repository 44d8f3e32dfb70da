# SPDX-License-Identifier: GPL-3.0-or-later
# The windows' shared controls and the About window.
add_library(kelvanor_services_ui STATIC
    AboutWindow.cpp
    BackgroundJob.cpp
    BusyHold.cpp
    Controls.cpp
    HoverHints.cpp
    LeaveCloser.cpp
    PathListBox.cpp
    PictureButton.cpp
    ProgramIdentity.cpp
    Twips.cpp
    WindowKeys.cpp
)
kelvanor_headers(kelvanor_services_ui
    AboutWindow.h BackgroundJob.h BusyHold.h Controls.h HoverHints.h LeaveCloser.h PathListBox.h PictureButton.h
    ProgramIdentity.h Twips.h WindowKeys.h)
target_link_libraries(kelvanor_services_ui PUBLIC kelvanor_services Qt6::Widgets kelvanor_warnings)
