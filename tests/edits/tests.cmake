set(LEDRIN_TEST_FLOOR document)
# A minute in the sanitizer run, among its slowest (docs/TESTING.md).
set(LEDRIN_TEST_COST 70)
