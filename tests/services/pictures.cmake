# SPDX-License-Identifier: GPL-3.0-or-later
# The picture generator, run for real into temporary directories.
if(TARGET kelvanor-pictures)
    kelvanor_gtest(pictures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures_test.cpp
                   LIBS Qt6::Gui)
    target_compile_definitions(pictures_test
                               PRIVATE KELVANOR_PICTURES_EXE="$<TARGET_FILE:kelvanor-pictures>")
    add_dependencies(pictures_test kelvanor-pictures)
endif()
