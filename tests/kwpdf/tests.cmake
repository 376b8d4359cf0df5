# The engine tests also run under valgrind: MuPDF is not instrumented for the
# sanitizers, and faults inside it show only there. That run takes minutes, so
# it skips itself unless asked for: LEDRIN_VALGRIND=1 ctest -L valgrind
set(LEDRIN_TEST_LABELS valgrind)
find_program(LEDRIN_VALGRIND_PROGRAM valgrind)
if(LEDRIN_VALGRIND_PROGRAM)
  add_test(NAME kwpdf_valgrind
           COMMAND sh -c "if [ -z \"$LEDRIN_VALGRIND\" ]; then echo 'set LEDRIN_VALGRIND=1 to run'; exit 77; fi; exec \"$0\" \"$@\""
                   ${LEDRIN_VALGRIND_PROGRAM} --error-exitcode=99 --errors-for-leak-kinds=definite
                   --leak-check=full --suppressions=${CMAKE_CURRENT_LIST_DIR}/valgrind.supp
                   $<TARGET_FILE:${LEDRIN_TEST_TARGET}>)
  set_tests_properties(kwpdf_valgrind PROPERTIES LABELS "valgrind" TIMEOUT 3600 SKIP_RETURN_CODE 77)
endif()
