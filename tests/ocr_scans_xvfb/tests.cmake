set(LEDRIN_TEST_FLOOR shell)
# Scans other programs make (img2pdf, ImageMagick, mutool), recognised in a
# real document window at every turn of the page and of the picture: needs
# an X server (Xvfb in CTest) and the recognition helper.
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/ocr_apply/ScanFixture.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ocr_apply)
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
