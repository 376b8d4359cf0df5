set(LEDRIN_TEST_FLOOR shell)
# File ▸ Print in a real window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp)
get_target_property(printsupport_includes Qt6::PrintSupport INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(${LEDRIN_TEST_TARGET} SYSTEM PRIVATE ${printsupport_includes})
