#!/usr/bin/env bash
# Runs the tests that paint the program's windows once more with the tests'
# scratch folders 200 characters deep, as a checkout in a deep folder has
# them: a test that reads a path back from what was painted must not depend
# on how much of the path fits in a field or a menu. The tests are those of
# the files that read painted text; the randomised ones paint no path of
# their own and are left out. The run is split over the cores (or JOBS).
#   scripts/deep_path_tests.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
binary="$build/haulvane_tests"
[ -x "$binary" ] || { echo "deep_path_tests: $binary not built" >&2; exit 1; }

# Under a folder of the machine's temporary one, which everyone may pass
# through: some tests go on as an unprivileged user, and a checkout's own
# folders may be closed to others (a clone into a folder of mktemp's).
umask 022
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
chmod 755 "$top"
deep="$top/deep"
while [ ${#deep} -lt 200 ]; do deep="$deep/a-folder-as-deep-as-a-long-checkout"; done
deep="${deep:0:200}"
[ "${deep: -1}" != / ] || deep="${deep:0:199}x"
mkdir -p -m 755 "$deep"

mapfile -t files < <(grep -l 'support/painted_text.hpp\|bare_gui.hpp\|support/gui_probe.hpp' "$root"/tests/*.cpp)
mapfile -t suites < <(grep -hoE '^(TEST|TEST_F|TEST_P)\( *[A-Za-z0-9_]+' "${files[@]}" | sed -E 's/.*\( *//' | sort -u)
filter=""
# A parameterised suite runs as Instance/Suite.
for suite in "${suites[@]}"; do filter+="$suite.*:*/$suite.*:"; done
filter="${filter%:}-*Random*.*"
echo "deep_path_tests: ${#suites[@]} suites of ${#files[@]} files, scratch folder of ${#deep} characters"

shards=${JOBS:-$(nproc)}
pids=()
for ((i = 0; i < shards; i++)); do
    HAULVANE_TEST_TMP="$deep" TMPDIR="$deep" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        "$binary" --gtest_filter="$filter" --gtest_brief=1 >"$deep/shard-$i.log" 2>&1 &
    pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
    if wait "${pids[$i]}"; then
        grep -E '^\[  PASSED ' "$deep/shard-$i.log" || true
    else
        failed=1
        cat "$deep/shard-$i.log"
    fi
done
exit $failed
