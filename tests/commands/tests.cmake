set(LEDRIN_TEST_FLOOR editing)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/imageoverlays/ImageOverlayFixtures.cpp)
