set(LEDRIN_TEST_FLOOR rendering)
# The tests that drive the engine's composition and rasterising code also run
# under valgrind (MuPDF is not instrumented for the sanitizers).
find_program(LEDRIN_VALGRIND_PROGRAM valgrind)
if(LEDRIN_VALGRIND_PROGRAM)
  add_test(NAME render_offscreen_valgrind
           COMMAND ${LEDRIN_VALGRIND_PROGRAM} --error-exitcode=99 --errors-for-leak-kinds=definite
                   --leak-check=full --suppressions=${CMAKE_SOURCE_DIR}/tests/kwpdf/valgrind.supp
                   $<TARGET_FILE:${LEDRIN_TEST_TARGET}>
                   --gtest_filter=VectorOutput*:PDFImager*:PageBitmap.EightBits*)
  set_tests_properties(render_offscreen_valgrind PROPERTIES LABELS "valgrind" TIMEOUT ${LEDRIN_TEST_HANG_TIMEOUT})
endif()
