# SPDX-License-Identifier: GPL-3.0-or-later
# The results window.
add_library(kelvanor_results_ui STATIC FoundFilesModel.cpp LinePrinter.cpp ResultsWindow.cpp)
kelvanor_headers(kelvanor_results_ui DriveChoice.h FoundFilesModel.h LinePrinter.h ResultsDialogs.h ResultsWindow.h)
target_link_libraries(kelvanor_results_ui PUBLIC kelvanor_results kelvanor_services_ui
                                                 Qt6::PrintSupport kelvanor_warnings)
