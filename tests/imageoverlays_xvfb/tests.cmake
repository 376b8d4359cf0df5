set(LEDRIN_TEST_FLOOR shell)
# The resample, crop and straighten bars in a real document window: needs
# an X server (Xvfb in CTest).
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/window/WindowTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/imageoverlays/ImageOverlayFixtures.cpp)
