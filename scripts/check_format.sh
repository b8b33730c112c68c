#!/usr/bin/env bash
# Fails when a C++ source differs from what the committed .clang-format makes
# of it, naming each file and line. In a git checkout the tracked sources are
# read; elsewhere (a source archive) every source below the root. The
# formatter must be the version the tree is formatted with: another version
# formats some constructs differently and would fail a clean tree.
#   scripts/check_format.sh [source root]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

formatter=${CLANG_FORMAT:-clang-format}
wanted=14
if ! command -v "$formatter" >/dev/null; then
    echo "check_format: $formatter not found; install clang-format $wanted" >&2
    exit 1
fi
version=$("$formatter" --version | sed -n 's/.*version \([0-9][0-9]*\).*/\1/p')
if [ "$version" != "$wanted" ]; then
    echo "check_format: $formatter is version ${version:-unknown}; the tree is formatted with $wanted" >&2
    exit 1
fi

patterns=('*.cpp' '*.hpp' '*.h' '*.cc')
files=()
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    while IFS= read -r -d '' file; do [ -f "$file" ] && files+=("$file"); done < <(git ls-files -z -- "${patterns[@]}")
else
    while IFS= read -r -d '' file; do files+=("$file"); done < <(
        find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.cc' \) -print0 2>/dev/null)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check_format: no C++ sources found under $root" >&2
    exit 1
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 64 "$formatter" --dry-run -Werror --style=file
echo "check_format: ${#files[@]} files formatted"
