# The recognition client needs no more than the widgets floor (its
# correction pop-over is placed as every pop-over is): its sources are
# built into the test (seen through an include root holding only ocr/), so
# the program does not wait for the panels floor.
set(LEDRIN_TEST_FLOOR widgets)
file(GLOB ocr_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ocr/*.cpp)
# The document view's commands and the batch window need the floors below
# the panels (tests/ocr_apply, tests/ocr_batch have them).
list(FILTER ocr_sources EXCLUDE REGEX "/(RZPDFDocDisplay[^/]*|RZPDFBatchOCR[^/]*)\\.cpp$")
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${ocr_sources})
set(ocr_root ${CMAKE_BINARY_DIR}/include/test_ocr)
file(MAKE_DIRECTORY ${ocr_root})
if(NOT IS_SYMLINK ${ocr_root}/ocr)
  file(RELATIVE_PATH ocr_target ${ocr_root} ${PROJECT_SOURCE_DIR}/src/ocr)
  file(CREATE_LINK ${ocr_target} ${ocr_root}/ocr SYMBOLIC)
endif()
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${ocr_root})
# The client tests start the recognition helper from the same folder.
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
