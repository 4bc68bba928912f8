# Velmora Trendwarden: `make run` and `make test` are all a new user needs.
# Both install what is missing (Debian packages), then build.
#
#   make run     build, then open the window on the sample data in data/;
#                RUN_ARGS="--keys LL" passes options on; quitting with x is a
#                normal end (status 1 of the program, 0 here)
#   make test    build, run every test; then again built with AddressSanitizer
#                and UndefinedBehaviorSanitizer (a second build folder).
#                Warnings are errors here (VELMORA_WERROR), as in CI. A test
#                whose tools are missing shows as skipped; CTEST_FLAGS adds
#                options to both ctest runs (.ci/run: a JUnit report).
#   make bench   the speed benchmarks; fails when one fails
#   make fuzz    each libFuzzer target for FUZZ_SECONDS (clang)
#   make install    build and install under PREFIX (default /usr/local), into
#                   DESTDIR when set; make uninstall removes what it installed
#   make deb        the Debian package, in build-deb/package/
#
# `make run` and `make build` install only what building and running need
# (scripts/install-deps.sh build); the test, bench and fuzz targets also what
# testing needs (install-deps.sh test).

BUILD        ?= build
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
DEB_BUILD    ?= build-deb
PREFIX       ?= /usr/local
JOBS         ?= $(shell nproc)
CTEST_FLAGS  ?=
FUZZ_SECONDS ?= 60
RUN_ARGS     ?=
BUILD_FLAGS  := -j $(JOBS) -- --no-print-directory

# What the build folder is configured with; the targets below choose.
DEPS   := build
TESTS  := OFF
BENCH  := OFF
WERROR := OFF
test test-plain test-asan bench fuzz: DEPS := test
test test-plain test-asan: TESTS := ON
test test-plain test-asan: WERROR := ON
bench: BENCH := ON

CONFIGURE = cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=$(TESTS) \
            -DVELMORA_BENCH=$(BENCH) -DVELMORA_WERROR=$(WERROR)

.PHONY: all deps build asan run test test-plain test-asan bench fuzz install uninstall deb clean

all: build

deps:
	@bash scripts/install-deps.sh $(DEPS)

build: deps
	@$(CONFIGURE) -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) $(BUILD_FLAGS)

asan: deps
	@$(CONFIGURE) -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF -S . -B $(ASAN_BUILD) >/dev/null
	@cmake --build $(ASAN_BUILD) $(BUILD_FLAGS)

run: build
	@bash scripts/run.sh $(BUILD)/velmora data $(RUN_ARGS)

test: test-plain test-asan

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

test-asan: asan
	@cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

bench: build
	@bash scripts/bench.sh $(BUILD)

fuzz: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
	  -DVELMORA_BENCH=OFF -DVELMORA_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) $(BUILD_FLAGS)
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The install prefix is part of the build (the program finds its modules and
# sample data relative to itself), so install configures build/ for PREFIX.
install: deps
	@$(CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) $(BUILD_FLAGS)
	@cmake --install $(BUILD)

# Removes every file the last install wrote (install_manifest.txt holds their
# paths; give the same DESTDIR as to make install), then the program's own
# folders if left empty. <datadir>/velmora is the user's data folder for a
# prefix of ~/.local: the sample that installs of old put there (a manifest of
# theirs) may be the user's own data by now, and is left where it is.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do case "$$f" in \
	  */share/velmora/*) echo "kept $(DESTDIR)$$f: an older install put the sample there, where --user-data keeps your data";; \
	  *) rm -fv "$(DESTDIR)$$f";; esac; done < $(BUILD)/install_manifest.txt
	@for d in $$(grep -E '/(lib(/[^/]*)?/velmora|share/velmora-sample|share/doc/velmora)/[^/]*$$' \
	    $(BUILD)/install_manifest.txt | xargs -r -n1 dirname | sort -u); do rmdir "$(DESTDIR)$$d" 2>/dev/null; done; true
	@rm -f $(BUILD)/install_manifest.txt

# A release build for /usr, packaged by CPack (dependencies by dpkg-shlibdeps).
deb: deps
	@cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
	@cmake --build $(DEB_BUILD) $(BUILD_FLAGS)
	@cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/package/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
