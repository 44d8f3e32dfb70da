# SPDX-License-Identifier: GPL-3.0-or-later
# Window tests of a scan: the Scan Now window into the results window.
kelvanor_qtest(scan_window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanNowWindowTest.cpp
               LIBS kelvanor_app)
