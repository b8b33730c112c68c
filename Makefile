# Wraps CMake. `make run` and `make test` each do the whole set-up on a fresh
# Debian bookworm machine: missing packages are installed first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# On CI (CI=true) warnings are errors, the benchmarks are built too, the
# debug information is line tables only (nobody runs a debugger there) and
# the files are compiled in batches (a unity build, see CMakeLists.txt); a
# developer's build keeps warnings as warnings, skips the benchmarks, has
# full debug information and compiles file by file.
ifeq ($(CI),true)
WERROR ?= ON
BENCH ?= ON
LINE_TABLES ?= ON
UNITY ?= ON
else
WERROR ?= OFF
BENCH ?= OFF
LINE_TABLES ?= OFF
UNITY ?= OFF
endif

.PHONY: all deps configure build run test bench sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

# A new build folder uses Ninja, which compiles a library's files while the
# libraries it links are still being built; a folder configured before keeps
# the generator it has (CMake refuses to switch one). Decided in the recipe,
# after deps has installed Ninja on a fresh machine.
configure: deps
	@generator=; [ -f $(BUILD)/CMakeCache.txt ] || ! command -v ninja >/dev/null || generator="-G Ninja"; \
	cmake -S . -B $(BUILD) $$generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DHAULVANE_WERROR=$(WERROR) -DHAULVANE_BENCH=$(BENCH) -DHAULVANE_LINE_TABLES=$(LINE_TABLES) \
		-DHAULVANE_UNITY=$(UNITY) \
		$(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/haulvane

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks are built for this target whatever the build's default.
bench: BENCH = ON
bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in
# the clang build that fuzz/run.sh fuzzes too (both configure it through
# scripts/configure-sanitize.sh, so one compile serves both).
sanitize: deps
	@bash scripts/configure-sanitize.sh build-asan
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf build build-asan build-fuzz build-tidy
