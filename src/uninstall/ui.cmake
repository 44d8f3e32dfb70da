# SPDX-License-Identifier: GPL-3.0-or-later
# The uninstall window, the progress window and the program UNINST, installed
# by setup as C:\KELVANOR\UNINST.EXE.
target_sources(kelvanor_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProgressWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UninstallWindow.cpp
)
target_link_libraries(kelvanor_ui PUBLIC kelvanor_uninstall)

add_executable(UNINST ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(UNINST PRIVATE kelvanor_ui kelvanor_warnings)
