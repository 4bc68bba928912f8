# Velmora Trendwarden: `make run` and `make test` are all a new user needs.
# Both install what is missing (Debian packages), then build.
#
#   make run     build, then open the window on the sample data in data/
#   make test    build, run every test; then again built with AddressSanitizer
#                and UndefinedBehaviorSanitizer (a second build folder)
#   make bench   the speed benchmarks
#   make fuzz    each libFuzzer target for FUZZ_SECONDS (clang)

BUILD        ?= build
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_QUIET  := -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
BUILD_FLAGS  := -j $(JOBS) -- --no-print-directory

.PHONY: all deps build asan run test test-plain test-asan bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_QUIET)
	@cmake --build $(BUILD) $(BUILD_FLAGS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF $(CMAKE_QUIET)
	@cmake --build $(ASAN_BUILD) $(BUILD_FLAGS)

run: build
	@bash scripts/run.sh $(BUILD)/velmora data

test: test-plain test-asan

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	@cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

fuzz: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF -DVELMORA_TESTS=OFF $(CMAKE_QUIET)
	@cmake --build $(FUZZ_BUILD) $(BUILD_FLAGS)
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
