set(LEDRIN_TEST_FLOOR document)
