set(LEDRIN_TEST_FLOOR panels)
# The library and stamp stores, the built-in shapes and marks, the migration
# of older libraries (offscreen).
# Three minutes in the sanitizer run (docs/TESTING.md): started first.
set(LEDRIN_TEST_COST 180)
