# SPDX-License-Identifier: GPL-3.0-or-later
# The Safe Area window.
add_library(kelvanor_safearea_ui STATIC SafeAreaWindow.cpp)
kelvanor_headers(kelvanor_safearea_ui SafeAreaWindow.h)
target_link_libraries(kelvanor_safearea_ui PUBLIC kelvanor_safearea kelvanor_services_ui
                                                  kelvanor_warnings)
