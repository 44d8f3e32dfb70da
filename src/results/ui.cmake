# SPDX-License-Identifier: GPL-3.0-or-later
# The results window.
target_sources(kelvanor_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ResultsWindow.cpp)
target_link_libraries(kelvanor_ui PUBLIC kelvanor_results Qt6::PrintSupport)
