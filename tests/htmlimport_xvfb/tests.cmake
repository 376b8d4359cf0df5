# HTML import: the job with stand-in page loaders, the web page loader over a
# loopback site, and File ▸ New from HTML… in a real window (Xvfb). The
# import's library is compiled in, with the web engine only this program links.
set(LEDRIN_TEST_FLOOR shell)
set(LEDRIN_TEST_XVFB ON)
file(GLOB ledrin_htmlimport_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/htmlimport/*.cpp
     ${CMAKE_SOURCE_DIR}/src/htmlimport/*.h)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${ledrin_htmlimport_test_sources}
               ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/include/htmlimport)
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::WebEngineWidgets)
add_dependencies(${LEDRIN_TEST_TARGET} ledrin_htmlimport)
