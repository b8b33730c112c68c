#!/usr/bin/env bash
# Configures, builds and runs every fuzz target (the project document, the
# application database, the case-list CSV, the library import through to a
# saved and reloaded library, the inventory CSV, the settings and the theme
# readers), sharing a bounded time: each target gets an equal share, and as
# many run at once as there are jobs (JOBS, or the number of cores). Usage:
#   fuzz/run.sh <total-seconds> [build-dir] [target...]
# Targets are named by their file under fuzz/ without "_fuzz.cpp"
# ("document", "case_csv", ...); without any, all of them run.
# The build is make sanitize's (build-asan by default): clang,
# AddressSanitizer and UndefinedBehaviorSanitizer throughout, and the library
# code instrumented for libFuzzer (fuzzer-no-link), so the fuzzer sees
# coverage of the library code, not only of the target's file. Only the fuzz
# targets and what they link are built here.
set -euo pipefail

total=${1:?usage: fuzz/run.sh <total-seconds> [build-dir] [target...]}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${2:-"$source_dir/build-asan"}
# Absolute, since each target runs in its own working folder.
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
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

# The sanitizer build that make sanitize tests (scripts/configure-sanitize.sh).
bash "$source_dir/scripts/configure-sanitize.sh" "$build_dir"
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_${t}_fuzz"); done
cmake --build "$build_dir" "${build_targets[@]}" -j "${JOBS:-$(nproc)}"

# Each target runs on one core for its share of the time, as many at once
# as there are jobs; each one's output is shown when all have ended.
run_target() {
    local t=$1 work="$build_dir/fuzz-work/$1" status=0
    # The committed seeds stay as they are; new inputs go to a working corpus.
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$source_dir/fuzz/corpus/$t"/* "$work/corpus/"
    (cd "$work" && "$build_dir/fuzz_${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus") >"$work/run.log" 2>&1 || status=$?
    echo "$status" >"$work/status"
}
parallel=${JOBS:-$(nproc)}
running=0
for t in "${targets[@]}"; do
    rm -f "$build_dir/fuzz-work/$t/status"
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_target "$t" &
    running=$((running + 1))
done
wait

failed=()
for t in "${targets[@]}"; do
    work="$build_dir/fuzz-work/$t"
    echo "== fuzz_${t}_fuzz for ${seconds} s"
    cat "$work/run.log"
    [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || failed+=("fuzz_${t}_fuzz")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    exit 1
fi
