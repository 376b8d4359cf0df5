set(LEDRIN_TEST_FLOOR panels)
# The views are made off screen.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::Network)
find_package(Qt6 REQUIRED COMPONENTS Xml)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::Xml)
