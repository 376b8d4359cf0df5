set(LEDRIN_TEST_FLOOR shell)
# Sound, speech and field scripts load their libraries on first use: checked
# in a process that used none before (with a view of a small form); the
# speech service is not started.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/fieldscripts/ScriptFixtures.cpp)
add_test(NAME app_modules COMMAND ${LEDRIN_TEST_TARGET} --gtest_filter=LazyModules.*)
set_tests_properties(app_modules PROPERTIES ENVIRONMENT "LEDRIN_TEST_FRESH_PROCESS=1;SPEECHD_CMD=/bin/false" LABELS app_modules TIMEOUT ${LEDRIN_TEST_HANG_TIMEOUT})
# The speech library leaks the text of its connection error when the speech
# service cannot be reached (tools/lsan.supp); its stack is found only by
# the slow unwinder, as the system libraries on it keep no frame pointers.
if(LEDRIN_SANITIZE)
  set_tests_properties(app_modules PROPERTIES ENVIRONMENT_MODIFICATION
                       "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
endif()
