set(LEDRIN_TEST_FLOOR shell)
# Scanning from the File menu into document windows over SANE's "test"
# backend: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/scan)
