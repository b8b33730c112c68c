#!/usr/bin/env bash
# Plants one forbidden include at a time in a copy of the tree and expects
# scripts/check_layers.sh to refuse it with the reason; the untouched copy
# must pass. Usage: tests/check_layers_test.sh <source root> <scratch folder>
set -euo pipefail
root=${1:?usage: check_layers_test.sh <source root> <scratch folder>}
scratch=${2:?usage: check_layers_test.sh <source root> <scratch folder>}
check="$root/scripts/check_layers.sh"

fresh_copy() {
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cp -r "$root/src" "$root/README.md" "$scratch/"
}

failures=0
fresh_copy
if ! out=$(bash "$check" "$scratch" 2>&1); then
    echo "FAIL: the untouched tree is refused:"
    echo "$out"
    failures=$((failures + 1))
fi

# file under src/ | the line planted at its end | what the refusal says
plants=(
    'model/truck.cpp|#include <ui/ui.hpp>|model may not include <ui/ui.hpp>'
    'model/truck.cpp|#include "model/../ui/ui.hpp"|climbs with ".."'
    'model/truck.cpp|#  include   <model/../ui/ui.hpp>|climbs with ".."'
    'model/truck_inline.inl|#include "ui/ui.hpp"|model may not include "ui/ui.hpp"'
    'model/truck.cpp|#include <imgui.h>|model may not include the GUI toolkit (<imgui.h>)'
    'document/truck_extra.h|#include <imgui_internal.h>|document may not include the GUI toolkit'
    'base/text.cpp|#include <imgui.h>|base may not include the GUI toolkit'
    'base/units.cpp|#include <imgui.h>|base may not include the GUI toolkit (<imgui.h>)'
    'base/units.cpp|#include "model/truck.hpp"|base may not include "model/truck.hpp"'
    'document/truck_delete.cpp|#include "ui/truck_delete_prompt.hpp"|document may not include "ui/truck_delete_prompt.hpp"'
    'document/documents.hpp|#include "kit/widgets.hpp"|document may not include "kit/widgets.hpp"'
    'model/truck.cpp|#include "interaction/load_bar.hpp"|model may not include "interaction/load_bar.hpp"'
    'drawing/drawing.cpp|#include "interaction/selection.hpp"|drawing may not include "interaction/selection.hpp"'
    'scene/camera.cpp|#include "ui/ui.hpp"|scene may not include "ui/ui.hpp"'
    'kit/widgets.cpp|#include <SDL.h>|belong to platform'
    'ui/ui.cpp|#include <imgui_impl_sdl.h>|belong to platform'
    'ui/ui.cpp|#include "platform/folders.hpp"|ui may not include "platform/folders.hpp"'
    'ui/ui.cpp|#include "ui.hpp"|"ui.hpp" is not a header named from src/'
    'ui/ui.cpp|#include "ui/no_such_header.hpp"|is not a header named from src/'
    'gadgets/gadget.cpp|#include "base/text.hpp"|src/gadgets: the folder has no line in the README table'
    'stray.cpp|#include "base/text.hpp"|a source file outside every folder'
)
for plant in "${plants[@]}"; do
    IFS='|' read -r file line expected <<<"$plant"
    target="$scratch/src/$file"
    saved="$scratch/saved"
    existed=false
    [ -e "$target" ] && existed=true && cp "$target" "$saved"
    mkdir -p "$(dirname "$target")"
    printf '\n%s\n' "$line" >>"$target"
    status=0
    out=$(bash "$check" "$scratch" 2>&1) || status=$?
    # Put the copy back as it was for the next plant.
    if $existed; then mv "$saved" "$target"; else rm -f "$target"; fi
    rmdir -p --ignore-fail-on-non-empty "$(dirname "$target")" 2>/dev/null || true
    if [ "$status" -eq 0 ]; then
        echo "FAIL: src/$file: '$line' passes the check"
        failures=$((failures + 1))
    elif ! grep -qF -- "$expected" <<<"$out"; then
        echo "FAIL: src/$file: '$line' is refused, but not with '$expected':"
        echo "$out"
        failures=$((failures + 1))
    fi
done

# A line in the table that names no folder, or a folder a line uses but
# that has none of its own, is a fault of the table.
fresh_copy
sed -i 's/^| `drawing` | `kit`/| `drawing` | `gadgets` `kit`/' "$scratch/README.md"
out=$(bash "$check" "$scratch" 2>&1) || true
if ! grep -qF 'drawing may include gadgets, which has no line in the table' <<<"$out"; then
    echo "FAIL: a table line naming an unknown folder passes"
    failures=$((failures + 1))
fi

rm -rf "$scratch"
if [ "$failures" -ne 0 ]; then
    echo "$failures of the include checks went wrong"
    exit 1
fi
echo "every planted include refused"
