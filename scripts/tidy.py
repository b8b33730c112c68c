#!/usr/bin/env python3
"""Runs clang-tidy, with the committed .clang-tidy and every finding an error,
over each C++ file whose analysis could differ from one already found clean.

The whole tree costs some 35 to 40 minutes of CPU, nearly all of it in the
standard library and GoogleTest headers every file pulls in, so a file is
checked only when what clang-tidy reads for it is new: a key hashes the
file, every project file it may include (directly or through other headers),
its compile command, the .clang-tidy files that apply to it, the clang-tidy
version and the way it is run here. The keys of files found clean are
committed in scripts/tidy-clean/, one file per recording, so a check stays
right whatever happened between recordings (any number of commits, merges
from several branches, a rebase), and branches that record on their own
merge without conflicts: a file untouched since any recording is skipped.
The installed library headers are taken to stay as Debian stable has them.

    scripts/tidy.py            check the files no recording covers
    scripts/tidy.py --all      check every file
    scripts/tidy.py --list     name the files that would be checked, and stop
    scripts/tidy.py --record   check, then record the files found clean;
                               commit the new file under scripts/tidy-clean/
Options: --build DIR (default build-tidy: configured here, never built),
-j N (default: the number of cores).
"""
import argparse
import concurrent.futures
import datetime
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
RECORDS = os.path.join(ROOT, "scripts", "tidy-clean")
# Recordings kept: the newest cover the tree; older ones only serve a branch
# that forked long ago.
KEEP_RECORDS = 12
CODE_DIRS = ("src", "tests", "bench", "fuzz")
CODE_EXTENSIONS = (".cpp", ".cc", ".hpp", ".h", ".inl")
# How clang-tidy is run; part of every key.
TIDY_ARGS = ["--quiet", "--warnings-as-errors=*"]
# Headers the configuration generates, found in the build folder.
GENERATED = {"haulvane_data.hpp": "embedded/include/haulvane_data.hpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
COMPUTED_INCLUDE = re.compile(r"^\s*#\s*include\s+[^<\"\s]")
NOISE = re.compile(r"^\d+ (warnings?|errors?)( and \d+ (warnings?|errors?))? generated\.$")


def tidy_version():
    out = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True).stdout
    match = re.search(r"version\s+(\S+)", out)
    return match.group(1) if match else out.strip()


def configure(build):
    """Configures a build folder for its compile commands only (nothing is
    built): clang, every optional target, and no precompiled header, whose
    file would exist only after a build. Returns each file's command with
    the source and build folders named alike, so other checkouts compare."""
    generator = ["-G", "Ninja"] if shutil.which("ninja") and not os.path.exists(
        os.path.join(build, "CMakeCache.txt")) else []
    result = subprocess.run(
        ["cmake", "-S", ROOT, "-B", build, *generator, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DHAULVANE_BENCH=ON", "-DHAULVANE_FUZZ=ON",
         "-DHAULVANE_PCH=OFF", "-DHAULVANE_WERROR=OFF"],
        capture_output=True, text=True, env=dict(os.environ, CC="clang", CXX="clang++"))
    if result.returncode != 0:
        sys.exit(f"tidy: configuring {build} failed:\n{result.stdout}{result.stderr}")
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    commands = {}
    for entry in entries:
        path = os.path.relpath(os.path.realpath(entry["file"]), ROOT)
        if path.split(os.sep)[0] in CODE_DIRS:
            commands.setdefault(path, []).append(normalised(entry, build))
    return commands


def normalised(entry, build):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        else:
            kept.append(arg.replace(build, "@BUILD@").replace(ROOT, "@SOURCE@"))
    return kept


def code_folder_files():
    """Every file under the code folders: any of them may be included."""
    files = []
    for top in CODE_DIRS:
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            files.extend(os.path.relpath(os.path.join(folder, name), ROOT) for name in names)
    return sorted(files)


def include_closure(files):
    """For each file, every file it may include, directly or not. An include
    is matched to every project file whose path ends with the name it gives
    (and to a generated header of that name), whatever the include path and
    any #if around it: more files than the compiler reads, never fewer.
    Returns None when an include names its file through a macro."""
    by_suffix = {}
    for path in files:
        parts = path.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(path)
    direct = {}
    for path in files:
        if not path.endswith(CODE_EXTENSIONS):
            continue  # fixtures and scripts include nothing
        found = set()
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                if COMPUTED_INCLUDE.match(line):
                    return None
                match = INCLUDE.match(line)
                if match:
                    name = os.path.normpath(match.group(2))
                    while name.startswith("../"):  # matched by what follows
                        name = name[3:]
                    found.update(by_suffix.get(name, ()))
                    if name in GENERATED:
                        found.add("@BUILD@/" + GENERATED[name])
        direct[path] = found
    closure = {}
    for path in files:
        seen, todo = set(), [path]
        while todo:
            for dep in direct.get(todo.pop(), ()):
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        closure[path] = seen
    return closure


def keys(commands, build):
    """Each file's key: a hash of everything its findings depend on."""
    files = code_folder_files()
    closure = include_closure(files)
    common = hashlib.sha256()
    common.update(f"clang-tidy {tidy_version()}\n{json.dumps(TIDY_ARGS)}\n".encode())
    if closure is None:
        # Without the includes, every file depends on every file.
        for path in files + ["@BUILD@/" + g for g in GENERATED.values()]:
            common.update(path.encode() + b"\0" + read(path, build) + b"\0")
    result = {}
    for path, path_commands in commands.items():
        h = common.copy()
        h.update(json.dumps(path_commands).encode())
        # The .clang-tidy nearest the file decides; the committed one at the
        # root reads no parent's, so those from the root down are enough.
        folder = os.path.dirname(path)
        while True:
            config = os.path.join(folder, ".clang-tidy")
            if os.path.exists(os.path.join(ROOT, config)):
                h.update(config.encode() + b"\0" + read(config, build) + b"\0")
            if not folder:
                break
            folder = os.path.dirname(folder)
        for dep in sorted({path} | (closure or {}).get(path, set())):
            h.update(dep.encode() + b"\0" + read(dep, build) + b"\0")
        result[path] = h.hexdigest()[:32]
    return result


def read(path, build):
    full = os.path.join(build, path[len("@BUILD@/"):]) if path.startswith("@BUILD@/") else os.path.join(ROOT, path)
    try:
        with open(full, "rb") as f:
            return f.read()
    except OSError:
        return b"(missing)"


def recorded_keys():
    found = set()
    if os.path.isdir(RECORDS):
        for name in os.listdir(RECORDS):
            if name.endswith(".txt"):
                with open(os.path.join(RECORDS, name)) as f:
                    found.update(line.split()[0] for line in f if line.strip() and not line.startswith("#"))
    return found


def record(file_keys):
    os.makedirs(RECORDS, exist_ok=True)
    body = "".join(f"{key} {path}\n" for path, key in sorted(file_keys.items()))
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d-%H%M%S")
    name = f"{stamp}-{hashlib.sha256(body.encode()).hexdigest()[:8]}.txt"
    with open(os.path.join(RECORDS, name), "w") as f:
        f.write("# Files clang-tidy found clean, by the key of what it read for each;\n"
                "# written by scripts/tidy.py --record.\n" + body)
    for old in sorted(n for n in os.listdir(RECORDS) if n.endswith(".txt"))[:-KEEP_RECORDS]:
        os.remove(os.path.join(RECORDS, old))
    return name


def run_one(build, path):
    start = time.monotonic()
    result = subprocess.run(["clang-tidy", "-p", build, *TIDY_ARGS, os.path.join(ROOT, path)],
                            capture_output=True, text=True)
    output = result.stdout + "".join(l + "\n" for l in result.stderr.splitlines() if not NOISE.match(l))
    return path, result.returncode, output, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-tidy"))
    parser.add_argument("-j", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    build = os.path.realpath(args.build)

    commands = configure(build)
    file_keys = keys(commands, build)
    clean = set() if args.all else recorded_keys()
    files = sorted(p for p, key in file_keys.items() if key not in clean)
    print(f"tidy: {len(files)} of {len(file_keys)} files to check, the others unchanged since a recording",
          flush=True)
    if args.list:
        print("\n".join(files))
        return 0

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        for path, code, output, seconds in pool.map(lambda p: run_one(build, p), files):
            if code != 0:
                failed.append(path)
                print(f"tidy: {path} ({seconds:.0f} s):\n{output}", flush=True)
    # A file's key stands for what was read, so the clean ones are recorded
    # even when others have findings: after a fix only the fixed files (and
    # what includes them) are checked again.
    if args.record and len(failed) < len(files):
        # A file edited while the check ran may have been read in either
        # form: only keys that still hold are recorded.
        after = keys(configure(build), build)
        clean_now = {p: k for p, k in file_keys.items() if p not in failed and after.get(p) == k}
        print(f"tidy: recorded {len(clean_now)} files as clean in"
              f" {os.path.relpath(RECORDS, ROOT)}/{record(clean_now)}; commit it")
    if failed:
        print(f"tidy: findings in {len(failed)} of {len(files)} files: {' '.join(failed)}")
        return 1
    print(f"tidy: {len(files)} files checked, no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
