set(LEDRIN_TEST_FLOOR shell)
# Correcting and redacting page text in a real document window through the
# menus, with undo and redo: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
