# The Safe Area window.
target_sources(kelvanor_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SafeAreaWindow.cpp)
