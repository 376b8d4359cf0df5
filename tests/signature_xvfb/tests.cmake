set(LEDRIN_TEST_FLOOR shell)
# Writing a signature into a signature field in a real document window:
# needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/security/SignatureFixtures.cpp)
