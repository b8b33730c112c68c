#!/usr/bin/env bash
# Configures, builds and runs every fuzz target (the project document, the
# application database, the case-list CSV, the library import through to a
# saved and reloaded library, the inventory CSV, the settings and the theme
# readers), one after the other, sharing a bounded time. Usage:
#   fuzz/run.sh <total-seconds> [build-dir] [target...]
# Targets are named by their file under fuzz/ without "_fuzz.cpp"
# ("document", "case_csv", ...); without any, all of them run.
# The whole configuration is built with clang and instrumented for libFuzzer
# (fuzzer-no-link), AddressSanitizer and UndefinedBehaviorSanitizer, so the
# fuzzer sees coverage of the library code, not only of the target's file.
set -euo pipefail

total=${1:?usage: fuzz/run.sh <total-seconds> [build-dir] [target...]}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${2:-"$source_dir/build-fuzz"}
shift $(($# >= 2 ? 2 : 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in "$source_dir"/fuzz/*_fuzz.cpp; do
        name=$(basename "$src" .cpp)
        targets+=("${name%_fuzz}")
    done
fi
seconds=$((total / ${#targets[@]}))
[ "$seconds" -ge 1 ] || seconds=1

# On CI warnings are errors here too.
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# A new build folder uses Ninja when it is there; one configured before keeps its generator.
generator=()
[ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAULVANE_FUZZ=ON -DHAULVANE_BENCH=OFF -DHAULVANE_WERROR="$werror" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_${t}_fuzz"); done
cmake --build "$build_dir" "${build_targets[@]}" -j "${JOBS:-$(nproc)}"

for t in "${targets[@]}"; do
    # The committed seeds stay as they are; new inputs go to a working corpus.
    work="$build_dir/fuzz-work/$t"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$source_dir/fuzz/corpus/$t"/* "$work/corpus/"
    echo "== fuzz_${t}_fuzz for ${seconds} s"
    (cd "$work" && "$build_dir/fuzz_${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus")
done
