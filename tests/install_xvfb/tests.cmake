# Installs the built program into a folder of its own and starts it there as
# a desktop does, on a real X server; the installed recognition helper is
# driven by the editor's own recognition client (panels).
set(LEDRIN_TEST_FLOOR panels)
set(LEDRIN_TEST_XVFB ON)
add_dependencies(${LEDRIN_TEST_TARGET} ledrinpro LedrinOCR)
