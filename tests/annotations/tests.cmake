set(LEDRIN_TEST_FLOOR docview)
