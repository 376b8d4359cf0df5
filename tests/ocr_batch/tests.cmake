set(LEDRIN_TEST_FLOOR shell)
# The batch recognition window over documents opened as the application
# opens them, with the fake recognition helper, off screen.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/ocr_apply/ScanFixture.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ocr_apply)
add_dependencies(${LEDRIN_TEST_TARGET} LedrinOCR)
