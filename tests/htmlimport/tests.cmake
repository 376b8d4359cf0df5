set(LEDRIN_TEST_FLOOR document)
# The import's page merging and link collection, compiled in without the web
# engine (the module itself is loaded by the shell).
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/src/htmlimport/RZImportURLDoc.cpp
               ${CMAKE_SOURCE_DIR}/src/htmlimport/RZHTMLImportMerge.cpp)
target_include_directories(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/include/htmlimport)
