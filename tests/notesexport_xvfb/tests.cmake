set(LEDRIN_TEST_FLOOR shell)
# The note export in a real window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/notesexport/FakeNoteService.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/notesexport)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE ledrin_notestore)
