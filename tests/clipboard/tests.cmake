set(LEDRIN_TEST_FLOOR editing)
# Copy and paste of page objects, inserting files and data, drops (offscreen).
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
