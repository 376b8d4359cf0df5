set(LEDRIN_TEST_FLOOR document)
# Documents opened and saved as the stroke tests do.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/strokes/StrokeTestSupport.cpp)
# The text view, which the document view makes to edit a box in place.
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE ledrin_textview)
