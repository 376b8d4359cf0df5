set(LEDRIN_TEST_FLOOR shell)
# The security sheets and panes in real windows: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/security/SecurityTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/security/SignatureFixtures.cpp)
