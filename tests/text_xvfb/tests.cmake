set(LEDRIN_TEST_FLOOR textview)
# Text views drawn in a real window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
