#!/usr/bin/env bash
# Sets a small project beside a copy of scripts/tidy.py and the committed
# .clang-tidy, records it clean, then makes one change at a time: the gate
# must pick exactly the files the change can reach, fail on a finding the
# change brings (in the file, or in an unchanged file through a header it
# includes) and pass what it leaves clean.
# Usage: tests/tidy_gate_test.sh <source root> <scratch folder>
set -euo pipefail
root=${1:?usage: tidy_gate_test.sh <source root> <scratch folder>}
scratch=${2:?usage: tidy_gate_test.sh <source root> <scratch folder>}

rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$scratch/src" "$scratch/tests"
cp "$root/scripts/tidy.py" "$scratch/scripts/"
cp "$root/.clang-tidy" "$scratch/"
cd "$scratch"
cat >CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(toy CXX)
set(CMAKE_CXX_STANDARD 20)
add_library(toy STATIC src/a.cpp src/b.cpp tests/c_test.cpp)
target_include_directories(toy PRIVATE src)
CMAKE
cat >src/label.hpp <<'CPP'
#pragma once
struct Label {
    int text;
};
CPP
cat >src/labels.hpp <<'CPP'
#pragma once
#include <vector>

#include "label.hpp"
using Labels = std::vector<int>;
CPP
cat >src/a.cpp <<'CPP'
#include <string>
int answer() { return 42; }
CPP
cat >src/b.cpp <<'CPP'
#include "label.hpp"
bool blank(Label label) { return label.text == decltype(label.text){}; }
CPP
cat >tests/c_test.cpp <<'CPP'
#include "../src/labels.hpp"
unsigned long count(const Labels& labels) { return labels.size(); }
CPP

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
tidy() { python3 scripts/tidy.py -j 2 "$@" 2>&1; }
# expect_list <what> <files...>: the files the gate would check.
expect_list() {
    local what=$1
    shift
    local want got
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    got=$(tidy --list | tail -n +2 | sort)
    [ "$got" = "$want" ] || fail "$what: would check [$(echo $got)], expected [$(echo $want)]"
}
# expect_check <what> <exit status> [text the output must hold]
expect_check() {
    local what=$1 status=$2 text=${3:-} out code=0
    out=$(tidy) || code=$?
    [ "$code" = "$status" ] || fail "$what: exit $code, expected $status:
$out"
    [ -z "$text" ] || grep -qF -- "$text" <<<"$out" || fail "$what: the output does not say '$text':
$out"
}

# Nothing recorded: every file is checked, and the clean project passes and is recorded.
expect_list "no recording" src/a.cpp src/b.cpp tests/c_test.cpp
tidy --record >/dev/null || fail "the clean project does not record"
[ "$(ls scripts/tidy-clean/*.txt 2>/dev/null | wc -l)" = 1 ] || fail "--record wrote no record file"
expect_list "after recording"
expect_check "after recording" 0 "0 of 3 files to check"

# A finding planted in one file: that file alone is checked, and it fails.
cp src/a.cpp a.keep
echo 'unsigned long size_of(std::string s) { return s.size(); }' >>src/a.cpp
expect_list "finding in a.cpp" src/a.cpp
expect_check "finding in a.cpp" 1 "src/a.cpp:3:35: error: the parameter 's' is copied"
mv a.keep src/a.cpp
expect_list "a.cpp restored"

# A recording with a finding in one file records the others that changed:
# once the finding is gone, that file alone is checked again.
cp src/a.cpp a.keep
cp tests/c_test.cpp c.keep
echo 'unsigned long size_of(std::string s) { return s.size(); }' >>src/a.cpp
echo 'unsigned long none() { return 0; }' >>tests/c_test.cpp
code=0
tidy --record >/dev/null || code=$?
[ "$code" = 1 ] || fail "a recording with a finding exits $code, expected 1"
sed -i 's/(std::string s)/(const std::string\& s)/' src/a.cpp
expect_list "the finding fixed" src/a.cpp
mv a.keep src/a.cpp
mv c.keep tests/c_test.cpp

# A header change that brings a finding into an unchanged file that includes
# it: every includer, direct or not, is checked, and the finding fails.
cp src/label.hpp label.keep
sed -i 's/int text;/std::string text;/; s/#pragma once/#pragma once\n#include <string>/' src/label.hpp
expect_list "label.hpp changed" src/b.cpp tests/c_test.cpp
expect_check "label.hpp changed" 1 "src/b.cpp:2:18: error: the parameter 'label' is copied"
mv label.keep src/label.hpp

# A new compile definition changes every file's command; a .clang-tidy
# change reaches every file below it.
cp CMakeLists.txt cmake.keep
echo 'target_compile_definitions(toy PRIVATE TOY_FLAG=1)' >>CMakeLists.txt
expect_list "a compile definition" src/a.cpp src/b.cpp tests/c_test.cpp
expect_check "a compile definition" 0 "3 files checked, no findings"
mv cmake.keep CMakeLists.txt
printf 'Checks: "-*,performance-*"\nInheritParentConfig: true\n' >tests/.clang-tidy
expect_list "a .clang-tidy under tests" tests/c_test.cpp
rm tests/.clang-tidy
echo "# a comment" >>.clang-tidy
expect_list "the root .clang-tidy" src/a.cpp src/b.cpp tests/c_test.cpp
tidy --record >/dev/null || fail "the changed .clang-tidy does not record"
expect_list "after the second recording"

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "tidy gate: every planted change checked as expected"
