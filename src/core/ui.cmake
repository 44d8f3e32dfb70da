# Windows of the core subsystem and the ZRKELVA program.
target_sources(kelvanor_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartupWindows.cpp
)
target_link_libraries(kelvanor_ui PUBLIC kelvanor_core)

add_executable(ZRKELVA ${CMAKE_CURRENT_LIST_DIR}/ZrkelvaMain.cpp)
target_link_libraries(ZRKELVA PRIVATE kelvanor_ui kelvanor_warnings)
