set(LEDRIN_TEST_FLOOR shell)
# The document view's shared test helpers live with the view's own tests.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
