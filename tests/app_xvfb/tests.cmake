set(LEDRIN_TEST_FLOOR rzplatform)
# Starts the real application under an X server, so it needs the program built.
set(LEDRIN_TEST_XVFB ON)
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro)
# One test loads a driver into the program (tests/windowdriver).
add_dependencies(${LEDRIN_TEST_TARGET} ledrin_window_driver)
target_compile_definitions(${LEDRIN_TEST_TARGET} PRIVATE
                           LEDRIN_WINDOW_DRIVER="$<TARGET_FILE:ledrin_window_driver>")
