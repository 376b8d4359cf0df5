set(LEDRIN_TEST_FLOOR shell)
# File ▸ Export in real document windows, the cloud formats against the fake
# conversion service: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/convert/FakeConversionService.cpp
               ${CMAKE_SOURCE_DIR}/tests/ocr_apply/ScanFixture.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr_apply)
# Word documents are made by the recognition helper, started from the same folder.
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
# Over two minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 140)
