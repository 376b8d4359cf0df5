set(LEDRIN_TEST_FLOOR rzplatform)
# Starts the real application under an X server, so it needs the program built.
set(LEDRIN_TEST_XVFB ON)
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro)
