# Thin wrapper over CMake. `make run` and `make test` work on a fresh Debian 12 machine.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
BENCHDIR  ?= build-bench
FUZZDIR   ?= build-fuzz
GENERATOR ?= Ninja
CMAKE_ARGS ?=
# Many tests mostly wait (for a simulator, a timeout, a port), so more of them
# run side by side than there are cores, but never more than twice as many:
# that cap is what keeps the suite from oversubscribing the machine. No load
# limit by default: ctest (3.25) starts no test at all while the machine's
# load is above it, even with none of its own running, so a build of
# something else stalled a run for minutes. TEST_LOAD=n brings the limit
# back for a machine that runs nothing else.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
TEST_LOAD ?=
CTEST_PARALLEL = -j $(TEST_JOBS) $(if $(TEST_LOAD),--test-load $(TEST_LOAD))
# Line tables only (-g1): enough for sanitizer reports and backtraces, and full
# debug information costs about a quarter of the compile time.
LINES_ONLY = -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
             -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1"

.PHONY: all deps configure build test test-program test-main test-asan run bench fuzz clean

# The program and the developer tools: what `make run` needs, and the
# optimised half of `make test`.
PROGRAM_TARGETS = oscillarium devtools

all: build

deps:
	@bash scripts/install-deps.sh

# The optimised tree compiles every source alone, as a plain cmake build
# does, so that a source that needs a batch neighbour's include fails here;
# the sanitizer tree batches the libraries (compiled alone here) and compiles
# the tests' sources alone.
configure: deps
	cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSC_WERROR=ON -DOSC_UNITY_BUILD=OFF $(LINES_ONLY) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test runs once: those that need an X server (label xserver: the program
# on Xvfb) and those with nothing to compile (label unsanitized: the source
# checks, the simulator's own suites) with the optimised program and tools,
# all others under ASan/UBSan. `make test-main` runs every test of the
# optimised build as well.
test: test-program test-asan

test-program: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAM_TARGETS) xserver_tests
	ctest --test-dir $(BUILD) --output-on-failure $(CTEST_PARALLEL) --timeout 600 -L 'xserver|unsanitized'

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure $(CTEST_PARALLEL) --timeout 600

test-asan: deps
	cmake -S . -B $(ASAN) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DOSC_SANITIZE=ON -DOSC_WERROR=ON -DOSC_UNITY_BUILD=ON -DOSC_UNITY_TESTS=OFF $(LINES_ONLY) $(CMAKE_ARGS)
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure $(CTEST_PARALLEL) --timeout 900 -LE xserver

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAM_TARGETS)
	@bash scripts/run.sh $(BUILD)

bench: deps
	cmake -S . -B $(BENCHDIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DOSC_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BENCHDIR) -j $(JOBS)
	@bash scripts/run-benchmarks.sh $(BENCHDIR)

# One fuzz target for real: `make fuzz TARGET=value_read SECONDS=600`. New
# inputs go to $(FUZZDIR)/new/TARGET; the kept corpus fuzz/corpus/TARGET is
# read, never written (merge finds into it with -merge=1, see README).
TARGET  ?= value_read
SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZDIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSC_FUZZ=ON -DOSC_TESTS=OFF -DOSC_UNITY_BUILD=ON $(LINES_ONLY) $(CMAKE_ARGS)
	cmake --build $(FUZZDIR) -j $(JOBS) --target fuzz_$(TARGET)
	mkdir -p $(FUZZDIR)/new/$(TARGET)
	$(FUZZDIR)/fuzz/fuzz_$(TARGET) -max_total_time=$(SECONDS) -rss_limit_mb=2048 -timeout=10 \
	  -artifact_prefix=$(FUZZDIR)/ $(FUZZDIR)/new/$(TARGET) fuzz/corpus/$(TARGET)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHDIR) $(FUZZDIR)
