set(LEDRIN_TEST_FLOOR shell)
# Copy, Cut and Paste through the system clipboard (between two processes
# too), drops and Insert Image in real document windows: needs an X server
# (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
