# SPDX-License-Identifier: GPL-3.0-or-later
# The Safe Area window.
target_sources(kelvanor_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SafeAreaWindow.cpp)
