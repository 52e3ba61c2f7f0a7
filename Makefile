# Surface Plot: the two commands a new machine needs are `make run` and
# `make test`; both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
BENCH_BUILD ?= build-perf
BENCH_ARGS ?=

.PHONY: all deps configure build test test-plain test-sanitized test-threads test-fuzz fuzz fuzz-merge \
	run clean bench

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Every test runs twice: in the normal build, and in a second tree built with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails.
# The evaluation suite runs a third time under ThreadSanitizer.
test: test-plain test-sanitized test-threads test-fuzz

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The evaluation suite (the walk split among threads against the walk in
# order) under ThreadSanitizer, in a tree of its own without the GUI.
test-threads: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DQURVE_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DQURVE_BUILD_GUI=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_evaluation
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/evaluation/test_evaluation --gtest_brief=1

test-sanitized: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DQURVE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

# A few seconds of fuzzing of every target; `make fuzz FUZZ_SECONDS=600` for
# a real campaign.
test-fuzz: deps
	@./scripts/fuzz.sh 5 $(FUZZ_BUILD)

fuzz: deps
	@./scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_BUILD)

# Adds the inputs of the last `make fuzz` that reach new code to the seed
# corpus in tests/fuzz/corpus/ (nothing else writes there).
fuzz-merge:
	@./scripts/fuzz.sh --merge $(FUZZ_BUILD)

# The benchmarks (not part of `make test`): an optimised tree of their own,
# then one run that prints the side-by-side ratios (docs/performance.md).
# `make bench BENCH_ARGS=--benchmark_filter=Eval` runs a subset.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DQURVE_BUILD_BENCH=ON -DQURVE_BUILD_TESTS=OFF \
	  -DQURVE_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target qurve_bench
	@./$(BENCH_BUILD)/bench/qurve_bench $(BENCH_ARGS)

run: build
	@./scripts/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
