# HTML import: the job with stand-in page loaders, the web page loader over a
# loopback site, and File ▸ New from HTML… in a real window (Xvfb). The
# program links the import's module itself rather than compiling its sources
# again: the shell loads that same library for File ▸ New from HTML…, and two
# copies of one class in a process are two definitions of it.
set(LEDRIN_TEST_FLOOR shell)
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/window/WindowTestSupport.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/include/htmlimport)
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
# A module has no link name of its own: its file is linked by path, and the
# loader finds the library already in the process when the shell asks for it.
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE $<TARGET_FILE:ledrin_htmlimport> Qt6::WebEngineWidgets)
add_dependencies(${LEDRIN_TEST_TARGET} ledrin_htmlimport)
# Qt WebEngine deletes one of its own objects through a pointer to a smaller
# type when a page goes: made and deleted inside the system's
# libQt6WebEngineCore alone (tests/scripting_bus/tests.cmake says where),
# and AddressSanitizer cannot suppress that report by library, so
# the sanitizer run leaves that one check out for this test only.
set(LEDRIN_TEST_ASAN_OPTIONS new_delete_type_mismatch=0) # Qt WebEngine's own delete, above
