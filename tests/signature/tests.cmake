set(LEDRIN_TEST_FLOOR panels)
# The signature capture view, its sheet and the signature edit (offscreen).
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/security/SignatureFixtures.cpp)
