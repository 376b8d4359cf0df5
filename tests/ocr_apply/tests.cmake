set(LEDRIN_TEST_FLOOR panels)
# Page images for recognition and recognised text applied to pages: the
# invisible text layer, its removal and undo, detected form fields.
# Opens and saves documents as the edits tests do.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/edits/EditsTestSupport.cpp)
# A scan is read by the recognition helper, started from the program's folder.
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
