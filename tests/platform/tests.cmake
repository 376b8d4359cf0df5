set(LEDRIN_TEST_FLOOR rzplatform)
