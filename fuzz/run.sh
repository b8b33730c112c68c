#!/usr/bin/env bash
# Configures, builds and runs the project-document fuzz target for a bounded
# time. Usage: fuzz/run.sh <seconds> [build-dir]
# The whole configuration is built with clang and instrumented for libFuzzer
# (fuzzer-no-link), AddressSanitizer and UndefinedBehaviorSanitizer, so the
# fuzzer sees coverage of the library code, not only of the target's file.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh <seconds> [build-dir]}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${2:-"$source_dir/build-fuzz"}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHAULVANE_FUZZ=ON -DHAULVANE_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build "$build_dir" --target fuzz_document_fuzz -j "$(nproc)"

# The committed seeds stay as they are; new inputs go to a working corpus.
work="$build_dir/fuzz-work/document"
mkdir -p "$work/corpus" "$work/artifacts"
cp -n "$source_dir"/fuzz/corpus/document/* "$work/corpus/"
cd "$work"
"$build_dir/fuzz_document_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus"
