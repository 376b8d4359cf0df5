set(LEDRIN_TEST_FLOOR shell)
# Recognising the text of a scanned page in a real document window with the
# recognition helper, undo included: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/ocr_apply/ScanFixture.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ocr_apply)
# The view starts the recognition helper from the program's folder.
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
# Over five minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 320)
