set(LEDRIN_TEST_FLOOR document)
# The multi-page TIFF fixtures are written with libtiff (Qt writes one image per file).
find_package(TIFF REQUIRED)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE TIFF::TIFF)
