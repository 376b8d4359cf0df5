set(LEDRIN_TEST_FLOOR geometry)
