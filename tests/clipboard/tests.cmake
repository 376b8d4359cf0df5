set(LEDRIN_TEST_FLOOR editing)
# Over three minutes in the sanitizer run, among its slowest (docs/TESTING.md),
# and run in its second part, which builds less than the first.
set(LEDRIN_TEST_COST 200)
set(LEDRIN_TEST_SANITIZE_PART 2)
# Copy and paste of page objects, inserting files and data, drops (offscreen).
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
