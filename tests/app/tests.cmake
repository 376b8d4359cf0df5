set(LEDRIN_TEST_FLOOR shell)
# Sound and speech load their libraries on first use: checked in a process
# that used neither before; the speech service is not started.
add_test(NAME app_modules COMMAND ${LEDRIN_TEST_TARGET} --gtest_filter=LazyModules.*)
set_tests_properties(app_modules PROPERTIES ENVIRONMENT "LEDRIN_TEST_FRESH_PROCESS=1;SPEECHD_CMD=/bin/false" LABELS app_modules TIMEOUT 120)
