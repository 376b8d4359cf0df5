set(LEDRIN_TEST_FLOOR shell)
# Selecting page text with the mouse in a real document window, copying it,
# marking it up and linking its addresses: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
