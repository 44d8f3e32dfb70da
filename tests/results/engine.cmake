# SPDX-License-Identifier: GPL-3.0-or-later
# The cleaning and Safe Area engine, without windows.
kelvanor_gtest(results_engine_tests SOURCES CleaningTest.cpp SafeAreaTest.cpp LIBS kelvanor_results)
kelvanor_gtest(results_hostile_tests SOURCES HostileNamesTest.cpp HostileTreesTest.cpp LIBS kelvanor_results kelvanor_scan)
kelvanor_gtest(results_trash_tests SOURCES TrashEntriesTest.cpp LIBS kelvanor_results kelvanor_scan)

# The symbolic link, mount and race tests again, with openat2 refused.
if(TARGET results_engine_tests)
    kelvanor_gtest_without_openat2(results_engine_tests)
endif()
if(TARGET results_hostile_tests)
    kelvanor_gtest_without_openat2(results_hostile_tests)
endif()

# The rules of Launch and Print.
kelvanor_gtest(results_list_tests SOURCES LaunchAndPrintTest.cpp LIBS kelvanor_results)
