set(LEDRIN_TEST_FLOOR shell)
# The thumbnails sidebar in real windows: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp)
# Print from the thumbnails answers the print panel.
# The printers and print panels the tests make (the program loads them with
# the printing module).
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::PrintSupport)
