set(LEDRIN_TEST_FLOOR editing)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp)
