set(LEDRIN_TEST_FLOOR shell)
# The custom stamp editor in a real window, and its stamp placed in a
# document window and saved: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
