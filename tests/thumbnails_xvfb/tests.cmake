set(LEDRIN_TEST_FLOOR shell)
# The thumbnails sidebar in real windows: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp)
# Print from the thumbnails answers the print panel.
get_target_property(printsupport_includes Qt6::PrintSupport INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(${LEDRIN_TEST_TARGET} SYSTEM PRIVATE ${printsupport_includes})
