set(LEDRIN_TEST_FLOOR kwpdfkit)
# Over two minutes in the sanitizer run, among its slowest (docs/TESTING.md),
# and run in its second part, which builds less than the first.
set(LEDRIN_TEST_COST 140)
set(LEDRIN_TEST_SANITIZE_PART 2)
# The engine tests also reach its own headers.
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE kwpdfkit_internals)
# The stored inputs of the PDF fuzz target, some of which tests open.
target_compile_definitions(${LEDRIN_TEST_TARGET} PRIVATE
                           LEDRIN_PDF_CORPUS="${PROJECT_SOURCE_DIR}/tests/fuzz/pdf_corpus")
# The engine tests also run under valgrind: MuPDF is not instrumented for the
# sanitizers, and faults inside it show only there. Under valgrind they take
# minutes, so they run in shards side by side, and are started first (COST)
# so that they do not finish last. Only these runs carry the valgrind label,
# so `ctest -LE valgrind` (the sanitizer run) keeps the engine tests themselves.
find_program(LEDRIN_VALGRIND_PROGRAM valgrind)
if(LEDRIN_VALGRIND_PROGRAM)
  set(shards 6)
  math(EXPR last_shard "${shards} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME kwpdf_valgrind_${shard}
             COMMAND ${LEDRIN_VALGRIND_PROGRAM} --error-exitcode=99 --errors-for-leak-kinds=definite
                     --leak-check=full --suppressions=${CMAKE_CURRENT_LIST_DIR}/valgrind.supp
                     $<TARGET_FILE:${LEDRIN_TEST_TARGET}>)
    # Regular expressions run interpreted: the code PCRE2 compiles at run
    # time reads words valgrind cannot follow and reports them as unset.
    set_tests_properties(kwpdf_valgrind_${shard} PROPERTIES LABELS "valgrind" TIMEOUT ${LEDRIN_TEST_HANG_TIMEOUT} COST 1000
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};QT_ENABLE_REGEXP_JIT=0")
  endforeach()
endif()
# Signed files made by the engine and cut up by the signature tests' helpers.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/security/SignatureFixtures.cpp)
