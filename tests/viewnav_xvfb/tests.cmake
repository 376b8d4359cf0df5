set(LEDRIN_TEST_FLOOR editing)
# Reopening a document in a real window: needs an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/viewnav/NavTestSupport.cpp)
