set(LEDRIN_TEST_FLOOR document)
# Opens and saves documents as the edits tests do.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/edits/EditsTestSupport.cpp)
