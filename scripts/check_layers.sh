#!/usr/bin/env bash
# Fails when a file under src/ includes what its folder may not. The rules
# are the table in the README's "Reading the code": one line per folder,
# naming the folders it may include besides its own and the third-party GUI
# headers it may use. Every include form is read, quoted or in angle
# brackets, in every source and header file; a project header is named from
# src/ ("scene/scene_mirror.hpp"), never with "..". The one header the build
# generates (the compiled-in data) is named bare.
#   scripts/check_layers.sh [source root]          check the includes
#   scripts/check_layers.sh --table [source root]  print "folder may-include..."
#                                                  one line per folder, for CMake
# One grep and one awk over the whole tree, so it stays well under a second.
set -euo pipefail
mode=check
if [ "${1:-}" = --table ]; then
    mode=table
    shift
fi
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

sources=()
while IFS= read -r -d '' file; do sources+=("${file#src/}"); done < <(
    find src -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.c++' \
        -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' -o -name '*.h++' \
        -o -name '*.inl' -o -name '*.ipp' -o -name '*.tpp' -o -name '*.tcc' -o -name '*.ixx' -o -name '*.cppm' \) \
        -print0 | sort -z)
folders=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

# Three inputs to one awk, told apart by the first field: the folders under
# src/, the files under src/ (for "is this a project header"), then the
# README, then the grep of every include line ("src/file:line:text").
{
    printf 'FOLDER %s\n' $folders
    find src -type f -printf 'FILE %P\n'
    sed 's/^/README /' README.md
    if [ "$mode" = check ] && [ ${#sources[@]} -gt 0 ]; then
        (cd src && grep -HnE '^[[:space:]]*#[[:space:]]*include' -- "${sources[@]}") | sed 's/^/INCLUDE /' || true
        printf 'SOURCE %s\n' "${sources[@]}"
    fi
} | awk -v mode="$mode" '
function fail(msg) { print msg > "/dev/stderr"; status = 1 }
function trim(s) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", s); return s }
BEGIN { status = 0 }
$1 == "FOLDER" { folder[$2] = 1; next }
$1 == "FILE" { file[substr($0, 6)] = 1; next }
$1 == "README" {
    line = substr($0, 8)
    if (line ~ /^## /) in_section = (line ~ /^## Reading the code/)
    # A row of the table: | `folder` | `a` `b` ... | GUI headers | what it holds |
    if (in_section && line ~ /^\|[[:space:]]*`[A-Za-z0-9_]+`[[:space:]]*\|/) {
        split(line, cell, "|")
        name = trim(cell[2]); gsub(/`/, "", name)
        if (name in row) fail("README.md: the folder " name " has two lines in the table")
        row[name] = 1
        order[++rows] = name
        deps = cell[3]; uses[name] = ""
        while (match(deps, /`[^`]+`/)) {
            dep = substr(deps, RSTART + 1, RLENGTH - 2)
            deps = substr(deps, RSTART + RLENGTH)
            may[name, dep] = 1
            uses[name] = uses[name] " " dep
        }
        gui = cell[4]
        toolkit[name] = (gui ~ /ImGui/)
        window[name] = (gui ~ /SDL2/)
    }
    next
}
$1 == "INCLUDE" {
    text = substr($0, 9)
    # "folder/file.cpp:12:#include ..." (file names hold no colon)
    src_file = text; sub(/:.*/, "", src_file)
    rest = substr(text, length(src_file) + 2)
    line_no = rest; sub(/:.*/, "", line_no)
    directive = substr(rest, length(line_no) + 2)
    where = "src/" src_file ":" line_no
    from = src_file; sub(/\/.*/, "", from)
    if (!match(directive, /include[[:space:]]*[<"][^>"]*[>"]/)) next  # #include MACRO
    spec = substr(directive, RSTART, RLENGTH); sub(/^include[[:space:]]*/, "", spec)
    quoted = (substr(spec, 1, 1) == "\"")
    inc = substr(spec, 2, length(spec) - 2)
    if (inc ~ /(^|\/)\.\.(\/|$)/) { fail(where ": " spec " climbs with \"..\"; name the header from src/"); next }
    to = inc; sub(/\/.*/, "", to)
    if (inc == "haulvane_data.hpp") next
    if (quoted || (to != inc && (to in folder))) {
        if (to == inc || !(to in folder) || !(inc in file)) {
            fail(where ": " spec " is not a header named from src/")
        } else if (from != to && !((from, to) in may)) {
            fail(where ": " from " may not include " spec " (its line in the README table does not name " to ")")
        }
        next
    }
    base = inc; sub(/.*\//, "", base)
    if (inc ~ /^(SDL2?\/|SDL[_.]|GL\/|GLES[0-9]*\/|EGL\/|epoxy\/|gtk\/|gdk\/|X11\/)/ || base ~ /^imgui_impl_/) {
        if (!window[from]) fail(where ": " from " may not include " spec "; the window, GL and GTK headers belong to platform")
    } else if (base ~ /^(imgui|imconfig|imstb_)/) {
        if (!toolkit[from]) fail(where ": " from " may not include the GUI toolkit (" spec ")")
    }
    next
}
$1 == "SOURCE" {
    if ($2 !~ /\//) fail("src/" $2 ": a source file outside every folder")
    next
}
END {
    if (rows == 0) { print "README.md: no folder table under \"## Reading the code\"" > "/dev/stderr"; exit 1 }
    for (f in folder) if (!(f in row)) fail("src/" f ": the folder has no line in the README table")
    for (i = 1; i <= rows; i++) {
        name = order[i]
        if (!(name in folder)) fail("README.md: the table names " name ", which is not a folder under src/")
        n = split(uses[name], list, " ")
        for (j = 1; j <= n; j++)
            if (!(list[j] in row)) fail("README.md: " name " may include " list[j] ", which has no line in the table")
    }
    if (status) exit status
    if (mode == "table") {
        for (i = 1; i <= rows; i++) print order[i] uses[order[i]]
    } else {
        print "include directions: ok"
    }
}'
