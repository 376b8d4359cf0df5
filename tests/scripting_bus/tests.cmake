set(LEDRIN_TEST_FLOOR rzplatform)
# Drives the real application over a private session bus, so it needs the
# program built.
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE Qt6::DBus)
