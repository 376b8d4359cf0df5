set(LEDRIN_TEST_FLOOR rzplatform)
# Drives the real application over a private session bus, so it needs the
# program built.
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::DBus)
# Scanned pages for recognition by script; the application starts the
# recognition helper from its folder.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr_apply/ScanFixture.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr_apply)
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
