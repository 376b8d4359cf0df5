set(LEDRIN_TEST_FLOOR shell)
# Documents shown in a view for the permission-denied dialog.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp)
