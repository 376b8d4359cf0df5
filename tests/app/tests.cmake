set(LEDRIN_TEST_FLOOR shell)
# Sound, speech and field scripts load their libraries on first use: checked
# in a process that used none before (with a view of a small form); the
# speech service is not started.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/fieldscripts/ScriptFixtures.cpp)
add_test(NAME app_modules COMMAND ${LEDRIN_TEST_TARGET} --gtest_filter=LazyModules.*)
set_tests_properties(app_modules PROPERTIES ENVIRONMENT "LEDRIN_TEST_FRESH_PROCESS=1;SPEECHD_CMD=/bin/false" LABELS app_modules TIMEOUT ${LEDRIN_TEST_HANG_TIMEOUT})
