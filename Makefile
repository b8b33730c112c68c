# Wraps CMake. `make run` and `make test` each do the whole set-up on a fresh
# Debian bookworm machine: missing packages are installed first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# On CI (CI=true) warnings are errors; a developer's build keeps them as
# warnings.
ifeq ($(CI),true)
WERROR ?= ON
else
WERROR ?= OFF
endif

.PHONY: all deps configure build run test bench sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DHAULVANE_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/haulvane

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
		$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DHAULVANE_SANITIZE=ON -DHAULVANE_BENCH=OFF"

clean:
	@rm -rf build build-asan build-fuzz
