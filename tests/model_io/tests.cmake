set(LEDRIN_TEST_FLOOR shell)
# The fixtures of the model and import tests, compiled in rather than copied.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE
               ${CMAKE_SOURCE_DIR}/tests/model/ModelTestSupport.cpp
               ${CMAKE_SOURCE_DIR}/tests/model/ModelFixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/model_import/ImportFixtures.cpp)
find_package(TIFF REQUIRED)
target_link_libraries(${LEDRIN_TEST_TARGET} PRIVATE TIFF::TIFF)
# The flattening tests compare against the off-screen drawing fixtures.
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/render_offscreen/OffscreenFixtures.cpp)
