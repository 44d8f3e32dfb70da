# SPDX-License-Identifier: GPL-3.0-or-later
# Windows of the scan subsystem: the Scan Now window and the scan that runs
# from it into the results window.
target_sources(kelvanor_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ScanNowWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScanRun.cpp
)
target_link_libraries(kelvanor_ui PUBLIC kelvanor_scan)
