# SPDX-License-Identifier: GPL-3.0-or-later
# Windows of the scan subsystem: the Scan Now window and the scan that runs
# from it, which hands what it found to the window that started it.
add_library(kelvanor_scan_ui STATIC
    ScanNowWindow.cpp
    ScanRun.cpp
)
kelvanor_headers(kelvanor_scan_ui ScanCaller.h ScanNowWindow.h ScanRun.h)
target_link_libraries(kelvanor_scan_ui PUBLIC kelvanor_scan kelvanor_services_ui kelvanor_warnings)
