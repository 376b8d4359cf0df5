set(LEDRIN_TEST_FLOOR shell)
# Headers, footers, watermarks, page insertion and crop in a real document window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/edits/EditsTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/decorations/DecorationsTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/annotations/AnnotationFixtures.cpp)
