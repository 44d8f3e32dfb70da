# SPDX-License-Identifier: GPL-3.0-or-later
# The uninstall window, the progress window and the program UNINST, installed
# by setup as C:\KELVANOR\UNINST.EXE.
add_library(kelvanor_uninstall_ui STATIC
    ProgressWindow.cpp
    UninstallWindow.cpp
)
kelvanor_headers(kelvanor_uninstall_ui ProgressWindow.h UninstallWindow.h)
target_link_libraries(kelvanor_uninstall_ui PUBLIC kelvanor_uninstall kelvanor_services_ui
                                                   kelvanor_warnings)

add_executable(UNINST main.cpp)
target_link_libraries(UNINST PRIVATE kelvanor_uninstall_ui kelvanor_warnings)
