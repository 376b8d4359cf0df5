set(LEDRIN_TEST_FLOOR shell)
# The whole application as a person uses it: copies of the test program run
# the real application object on an X server, driven by keys and clicks.
set(LEDRIN_TEST_XVFB ON)
