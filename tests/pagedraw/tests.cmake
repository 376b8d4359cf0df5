set(LEDRIN_TEST_FLOOR editing)
# Page drawing and the background renderer, offscreen; the document view
# fixtures come from the view tests.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
