set(LEDRIN_TEST_FLOOR textview)
