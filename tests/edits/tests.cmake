set(LEDRIN_TEST_FLOOR document)
# Nearly three minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 170)
