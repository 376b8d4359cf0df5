set(LEDRIN_TEST_FLOOR panels)
# The image bars' numbers, filters and resampling, and the image edits of
# the document (content images placed, pictures replaced and cropped, with
# undo).
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/edits/EditsTestSupport.cpp)
