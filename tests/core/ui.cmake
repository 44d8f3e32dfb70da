# Window tests of the core subsystem.
kelvanor_qtest(main_window_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
               LIBS kelvanor_ui)
