set(LEDRIN_TEST_FLOOR text)
# Text views drawn in a real window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
