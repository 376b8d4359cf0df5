set(LEDRIN_TEST_FLOOR editing)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
get_target_property(printsupport_includes Qt6::PrintSupport INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(${LEDRIN_TEST_TARGET} SYSTEM PRIVATE ${printsupport_includes})
