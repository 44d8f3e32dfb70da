# SPDX-License-Identifier: GPL-3.0-or-later
# The cleaning and Safe Area engine, without windows.
kelvanor_gtest(results_engine_tests SOURCES CleaningTest.cpp SafeAreaTest.cpp LIBS kelvanor_results)
kelvanor_gtest(results_hostile_tests SOURCES HostileNamesTest.cpp HostileTreesTest.cpp LIBS kelvanor_results kelvanor_scan)
kelvanor_gtest(results_trash_tests SOURCES TrashEntriesTest.cpp LIBS kelvanor_results kelvanor_scan)
