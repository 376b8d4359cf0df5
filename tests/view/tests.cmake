set(LEDRIN_TEST_FLOOR editing)
