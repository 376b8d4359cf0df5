set(LEDRIN_TEST_FLOOR panels)
# The fake note service answers with Thrift's own processors.
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE ledrin_notestore)
