set(LEDRIN_TEST_FLOOR shell)
# Creating page objects with the mouse in a real document window: needs an X
# server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
# Three minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 180)
