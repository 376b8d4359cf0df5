set(LEDRIN_TEST_FLOOR editing)
# A screen reader reading a real window over AT-SPI: needs an X server (Xvfb
# in CTest), dbus-daemon, at-spi2-core and python3-pyatspi.
set(LEDRIN_TEST_XVFB ON)
target_sources(${LEDRIN_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/ViewTestSupport.cpp)
