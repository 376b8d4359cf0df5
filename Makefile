# The two set-up commands: `make run [ARGS=file.pdf]` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Let the cache filled in one checkout serve a clone in another folder.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 5G
# Precompiled headers are only cacheable with these relaxations.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

SANITIZE_BUILD ?= build-sanitize
# Labels of the tests that run left out (CTest takes one -LE only: a second
# narrows the first instead of adding to it).
SANITIZE_LEAVE_OUT ?= valgrind
# Tests side by side in that run: twice the cores, so that a core one test
# leaves idle (starting its X server and window manager, waiting on them)
# serves another.
SANITIZE_TEST_JOBS ?= $(shell expr 2 \* $(JOBS))
# Leaks are reported, except the system libraries' own (tools/lsan.supp).
# Without a session bus the D-Bus library would start one from a forked copy
# of the program, which under AddressSanitizer can stop for good in the
# allocator another thread held at the fork: a missing bus is left missing.
SANITIZE_ENV = DBUS_SESSION_BUS_ADDRESS=$${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/ledrin-no-bus} \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tools/ubsan.supp

.PHONY: all deps configure build run test test-sanitize test-sanitize-1 test-sanitize-2 helgrind clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/ledrinpro $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its
# own build folder; the valgrind runs are left out (valgrind and the
# sanitizers do not mix). Compiled in batches as the default build is,
# unoptimised, so that each part fits a CI job from a cold cache. A part:
# SANITIZE_TARGETS names the programs to build, CTEST_ARGS the tests to run
# (docs/TESTING.md).
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DLEDRIN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) $(if $(SANITIZE_TARGETS),--target $(SANITIZE_TARGETS))
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(SANITIZE_TEST_JOBS) -LE '$(SANITIZE_LEAVE_OUT)' $(CTEST_ARGS)

# The same run in two parts, each within a CI job's limit: mostly the tests
# that need no X server, then mostly the window tests (*_xvfb); the second
# part's tests are labelled (tests/CMakeLists.txt), the first runs the rest.
test-sanitize-1:
	$(MAKE) test-sanitize SANITIZE_TARGETS=ledrin_sanitize_part_1 SANITIZE_LEAVE_OUT="valgrind|sanitize_part_2"
test-sanitize-2:
	$(MAKE) test-sanitize SANITIZE_TARGETS=ledrin_sanitize_part_2 CTEST_ARGS="-L sanitize_part_2"

# The thread checker on the scrolling window and the search tests, with only
# the system libraries' own synchronisation suppressed (tools/helgrind.supp).
# Each run fails on any error it reports; all three take twenty minutes or so,
# so they are not part of `make test`.
HELGRIND = LEDRIN_TEST_WAIT_SCALE=10 valgrind --tool=helgrind --check-stack-refs=no --error-exitcode=99 \
	--suppressions=$(CURDIR)/tools/helgrind.supp
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
helgrind: build
	$(XVFB) $(HELGRIND) $(BUILD)/bin/test_pagedraw_xvfb
	QT_QPA_PLATFORM=offscreen $(HELGRIND) $(BUILD)/bin/test_search
	$(XVFB) $(HELGRIND) $(BUILD)/bin/test_search_xvfb

clean:
	rm -rf $(BUILD)
