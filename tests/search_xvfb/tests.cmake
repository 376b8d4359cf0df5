set(LEDRIN_TEST_FLOOR shell)
# Searching in a real document window: typing in the find window's query
# bar, stepping through the hits, the results list, highlighting hits.
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/search/SearchFixtures.cpp)
# Three and a half minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 210)
