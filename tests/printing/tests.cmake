set(LEDRIN_TEST_FLOOR editing)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
# The printers and print panels the tests make (the program loads them with
# the printing module).
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::PrintSupport)
