set(LEDRIN_TEST_FLOOR foundation)
