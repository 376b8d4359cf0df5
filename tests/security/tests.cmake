set(LEDRIN_TEST_FLOOR shell)
# Documents shown in a view for the permission-denied dialog.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/view/ViewTestSupport.cpp)
# The secret store against a real desktop keyring, on a private bus.
add_test(NAME security_keyring COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/with-keyring
         $<TARGET_FILE:${LEDRIN_TEST_TARGET}> --gtest_filter=SecretStoreKeyring.*)
set_tests_properties(security_keyring PROPERTIES LABELS "security" TIMEOUT 300)
# Three minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 180)
