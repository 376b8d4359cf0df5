set(LEDRIN_TEST_FLOOR shell)
# The whole application as a person uses it: copies of the test program run
# the real application object on an X server, driven by keys and clicks.
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
# One scenario lowers the engine's opening-memory floor through its C shim.
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE kwpdfkit_internals)
# Nearly four minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 230)
