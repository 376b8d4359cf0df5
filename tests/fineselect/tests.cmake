set(LEDRIN_TEST_FLOOR editing)
# Fine selection of page-content objects through the view's companion,
# compared with the engine's rendering of hand-edited files.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
