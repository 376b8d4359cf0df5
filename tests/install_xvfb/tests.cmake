set(LEDRIN_TEST_FLOOR rzplatform)
# Installs the built program into a folder of its own and starts it there as
# a desktop does, on a real X server.
set(LEDRIN_TEST_XVFB ON)
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro)
