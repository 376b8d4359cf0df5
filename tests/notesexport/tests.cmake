set(LEDRIN_TEST_FLOOR panels)
