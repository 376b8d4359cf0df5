# Builds fuzz_link_probe in a fuzz build (README: "Fuzzing") configured in
# BINARY: a small library instrumented and linked as the fuzz build's engine
# library is. No other test builds with clang, so the engine's link options
# would otherwise break the fuzz build unseen. The folder is configured once;
# the build configures it again when the project's CMake files change.
find_program(CLANG clang)
find_program(CLANGXX clang++)
if(NOT CLANG OR NOT CLANGXX)
  message(FATAL_ERROR "clang is not installed (tools/packages.txt: clang, libclang-rt-14-dev)")
endif()
if(NOT EXISTS ${BINARY}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_C_COMPILER=${CLANG}
                          -DCMAKE_CXX_COMPILER=${CLANGXX} -DLEDRIN_FUZZ=ON
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the fuzz build does not configure:\n${out}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target fuzz_link_probe
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "an instrumented library does not link with the engine's fuzz-build options:\n${out}")
endif()
