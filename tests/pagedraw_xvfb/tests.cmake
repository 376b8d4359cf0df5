set(LEDRIN_TEST_FLOOR editing)
# The document view scrolling a long document in a real window (Xvfb).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/pagedraw/PageDrawTestSupport.cpp)
