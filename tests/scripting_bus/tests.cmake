set(LEDRIN_TEST_FLOOR rzplatform)
# Drives the real application over a private session bus, so it needs the
# program built.
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::DBus)
# Scanned pages for recognition by script; the application starts the
# recognition helper from its folder.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr_apply/ScanFixture.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr_apply)
# Signed files, whose changes and saves scripts are refused; the fixtures
# sign with MuPDF's tool and the engine.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/security/SignatureFixtures.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/security)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE kwpdfkit)
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
# The application this test starts imports web pages with Qt WebEngine,
# which deletes one of its own objects through a pointer to a smaller type
# when a page goes: the object (88 bytes) is made and deleted (as 24) by
# code inside the system's libQt6WebEngineCore alone, under
# ~QWebEnginePagePrivate and ~WebContentsAdapter, with none of ours on either
# stack. AddressSanitizer cannot suppress this report by library, so the
# sanitizer run leaves that one check out for this test only.
set(LEDRIN_TEST_ASAN_OPTIONS new_delete_type_mismatch=0) # Qt WebEngine's own delete, above
# Seven minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 420)
