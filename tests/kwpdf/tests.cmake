set(LEDRIN_TEST_FLOOR kwpdfkit)
# The stored inputs of the PDF fuzz target, some of which tests open.
target_compile_definitions(${LEDRIN_TEST_TARGET} PRIVATE
                           LEDRIN_PDF_CORPUS="${PROJECT_SOURCE_DIR}/tests/fuzz/pdf_corpus")
# The engine tests also run under valgrind: MuPDF is not instrumented for the
# sanitizers, and faults inside it show only there. The run takes about half
# a minute, so it is part of every `make test`. Only that run carries the
# valgrind label, so `ctest -LE valgrind` (the sanitizer run) keeps the
# engine tests themselves.
find_program(LEDRIN_VALGRIND_PROGRAM valgrind)
if(LEDRIN_VALGRIND_PROGRAM)
  add_test(NAME kwpdf_valgrind
           COMMAND ${LEDRIN_VALGRIND_PROGRAM} --error-exitcode=99 --errors-for-leak-kinds=definite
                   --leak-check=full --suppressions=${CMAKE_CURRENT_LIST_DIR}/valgrind.supp
                   $<TARGET_FILE:${LEDRIN_TEST_TARGET}>)
  set_tests_properties(kwpdf_valgrind PROPERTIES LABELS "valgrind" TIMEOUT ${LEDRIN_TEST_HANG_TIMEOUT})
endif()
