#!/usr/bin/env bash
# Fails when a file under src/ includes a header against the directions of
# the folders: a folder may include its own headers and those of the folders
# below it in the list, never one above. Only app may include platform,
# which itself reaches only engine and base. Includes name their folder from
# src/ ("scene/scene_mirror.hpp"), so the folder is always the first part;
# the one header the build generates (the compiled-in data) is named bare.
#   scripts/check_layers.sh [source root]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root/src"

# Top to bottom.
layers=(app ui tutorial drawing inventory library interaction scene kit document model base engine)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

allowed() {  # <from folder> <to folder>
    local from=$1 to=$2
    [ "$from" = "$to" ] && return 0
    if [ "$to" = platform ]; then [ "$from" = app ]; return; fi
    if [ "$from" = platform ]; then [ "$to" = engine ] || [ "$to" = base ]; return; fi
    [ -n "${rank[$to]:-}" ] && [ -n "${rank[$from]:-}" ] && [ "${rank[$to]}" -gt "${rank[$from]}" ]
}

status=0
while IFS= read -r file; do
    from=${file%%/*}
    if [ "$from" = "$file" ]; then
        echo "$file: a source file outside every folder" >&2
        status=1
        continue
    fi
    while IFS=: read -r line include; do
        to=${include%%/*}
        [ "$include" = haulvane_data.hpp ] && continue
        if [ "$to" = "$include" ] || [ ! -e "$include" ]; then
            echo "src/$file:$line: \"$include\" is not named from src/" >&2
            status=1
        elif ! allowed "$from" "$to"; then
            echo "src/$file:$line: $from may not include $include" >&2
            status=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find . -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sed 's|^\./||' | sort)
[ "$status" -eq 0 ] && echo "include directions: ok"
exit "$status"
