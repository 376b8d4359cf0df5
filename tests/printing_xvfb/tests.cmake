set(LEDRIN_TEST_FLOOR shell)
# File ▸ Print in a real window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/printing/PrintFixtures.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/printing)
# The printers and print panels the tests make (the program loads them with
# the printing module).
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::PrintSupport)
