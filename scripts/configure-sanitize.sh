#!/usr/bin/env bash
# Configures the sanitizer build, which `make sanitize` tests and
# fuzz/run.sh fuzzes: clang, AddressSanitizer and UndefinedBehaviorSanitizer
# throughout, the library code instrumented for libFuzzer's coverage, and the
# fuzz targets. Both configure through here so that one compile serves both;
# a folder configured otherwise would be rebuilt. Usage:
#   scripts/configure-sanitize.sh <build-dir>
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:?usage: scripts/configure-sanitize.sh <build-dir>}

# On CI warnings are errors here too, and the files are compiled in batches
# as in CI's other build (a unity build, see CMakeLists.txt).
werror=OFF
unity=OFF
if [ "${CI:-}" = "true" ]; then
    werror=ON
    unity=ON
fi
# A new build folder uses Ninja when it is there; one configured before keeps
# its generator. The compilers are named on every run: a folder configured
# with GCC before is then configured anew (CMake drops its cache) instead of
# failing on the fuzzer flags.
generator=()
[ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHAULVANE_SANITIZE=ON -DHAULVANE_FUZZ=ON -DHAULVANE_BENCH=OFF -DHAULVANE_WERROR="$werror" \
    -DHAULVANE_UNITY="$unity" >/dev/null
