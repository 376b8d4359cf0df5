set(LEDRIN_TEST_FLOOR rendering)
