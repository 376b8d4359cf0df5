set(LEDRIN_TEST_FLOOR panels)
# The scanner list, scan sessions and scanning into documents, over a fake
# device layer and over SANE's "test" backend (configured by the tests).
