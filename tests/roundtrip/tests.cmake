# Every kind of file through every kind of edit, read back by other
# programs. The document floor makes the edits; Redact All is the find
# window's (panels) and Crop Page to Selection the view's (editing), so the
# program links the panels, with no window shown.
set(LEDRIN_TEST_FLOOR panels)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/security/SignatureFixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp)
# Nearly four minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 220)
