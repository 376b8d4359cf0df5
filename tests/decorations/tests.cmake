set(LEDRIN_TEST_FLOOR panels)
# Opens and saves documents as the edits tests do; shows documents in views
# as the view tests do.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/edits/EditsTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp)
