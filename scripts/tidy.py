#!/usr/bin/env python3
"""Runs clang-tidy, with the committed .clang-tidy and every finding an error,
over the C++ files that may read differently to it since the last commit
whose whole tree passed (named in scripts/tidy-clean-commit).

The whole tree costs about half an hour of CPU, nearly all of it in the
standard library and GoogleTest headers each file pulls in, so a file is
checked again only when something it is analysed from has changed since that
commit: its own text, the text of a project header it includes (directly or
through other headers), or its compile command. A change to .clang-tidy, to
this script, to the clang-tidy version, or a recorded commit that is missing
or not an ancestor of HEAD, checks everything. What is compared is the work
tree against the recorded commit, so any number of commits and merges since
then are covered at once.

    scripts/tidy.py            check what changed since the recorded commit
    scripts/tidy.py --all      check every file
    scripts/tidy.py --since R  check what changed since commit R instead
    scripts/tidy.py --list     name the files that would be checked, and stop
    scripts/tidy.py --record   check, then (on a clean work tree) record HEAD;
                               commit the recorded file afterwards
Options: --build DIR (default build-tidy: configured here, never built),
-j N (default: the number of cores).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
RECORD = "scripts/tidy-clean-commit"
CODE_DIRS = ("src", "tests", "bench", "fuzz")
# Files whose change can alter every file's findings.
EVERYTHING = (".clang-tidy", "scripts/tidy.py")
# Files that decide the compile commands; when one changed, each file's
# command is compared with the one the recorded commit gives it.
BUILD_FILES = ("CMakeLists.txt", "cmake/", "README.md", "scripts/check_layers.sh")
# The header generated from the data folder's file names.
GENERATED = {"haulvane_data.hpp": ("data/", "cmake/")}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
COMPUTED_INCLUDE = re.compile(r"^\s*#\s*include\s+[^<\"\s]")


def git(*args, check=True):
    result = subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"git {' '.join(args)}: {result.stderr.strip()}")
    return result


def tidy_version():
    out = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True).stdout
    match = re.search(r"version\s+(\S+)", out)
    return match.group(1) if match else out.strip()


def configure(source, build):
    """Configures a build folder for its compile commands only (nothing is
    built): clang, every optional target, and no precompiled header, whose
    file would exist only after a build."""
    generator = ["-G", "Ninja"] if shutil.which("ninja") and not os.path.exists(
        os.path.join(build, "CMakeCache.txt")) else []
    env = dict(os.environ, CC="clang", CXX="clang++")
    result = subprocess.run(
        ["cmake", "-S", source, "-B", build, *generator, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DHAULVANE_BENCH=ON", "-DHAULVANE_FUZZ=ON",
         "-DHAULVANE_PCH=OFF", "-DHAULVANE_WERROR=OFF"],
        capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"configuring {source} failed:\n{result.stdout}{result.stderr}")
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    commands = {}
    for entry in entries:
        path = os.path.relpath(os.path.realpath(entry["file"]), os.path.realpath(source))
        if path.split(os.sep)[0] in CODE_DIRS and path not in commands:
            commands[path] = normalised(entry, os.path.realpath(source), os.path.realpath(build))
    return commands


def normalised(entry, source, build):
    """The compile command with the source and build folders named alike and
    the output and input left out, so two configurations compare."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        kept.append(arg.replace(build, "@BUILD@").replace(source, "@SOURCE@"))
    return kept


def code_folder_files():
    """Every file under the code folders: anything there may be included."""
    files = []
    for top in CODE_DIRS:
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            files.extend(os.path.relpath(os.path.join(folder, name), ROOT) for name in names)
    return sorted(files)


def include_closure(files):
    """For each file, every project file it may include, directly or not. An
    include is matched to every project file whose path ends with the name it
    gives, whatever the include path and any #if around it: more files than the
    compiler reads, never fewer. Returns None when an include is computed by a
    macro, which this cannot follow."""
    by_suffix = {}
    for path in files:
        parts = path.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(path)
    direct = {}
    for path in files:
        found = set()
        # Other files (fixtures, scripts) may be included but include nothing.
        if not path.endswith((".cpp", ".cc", ".hpp", ".h", ".inl")):
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                if COMPUTED_INCLUDE.match(line):
                    return None
                match = INCLUDE.match(line)
                if match:
                    name = os.path.normpath(match.group(2))
                    found.update(by_suffix.get(name, []))
                    if os.path.basename(name) in GENERATED:
                        found.add(os.path.basename(name))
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


def changed_since(commit):
    """Paths that differ between the commit and the work tree, untracked ones included."""
    diff = git("diff", "--name-only", "--no-renames", commit, "--").stdout.split()
    untracked = git("ls-files", "--others", "--exclude-standard").stdout.split()
    return set(diff) | set(untracked)


def read_record():
    try:
        with open(os.path.join(ROOT, RECORD)) as f:
            fields = dict(line.split(None, 1) for line in f if line.strip() and not line.startswith("#"))
    except (OSError, ValueError):
        return None, None
    return fields.get("commit", "").strip() or None, fields.get("clang-tidy", "").strip() or None


def baseline_commands(commit, scratch):
    """The compile commands the commit's own tree gives each file."""
    source = os.path.join(scratch, "source")
    os.makedirs(source)
    archive = subprocess.run(["git", "-C", ROOT, "archive", commit], capture_output=True, check=True).stdout
    with tempfile.TemporaryFile() as f:
        f.write(archive)
        f.seek(0)
        with tarfile.open(fileobj=f) as tar:
            tar.extractall(source)
    return configure(source, os.path.join(scratch, "build"))


def select(commands, since, version_then):
    """The files to check, and why."""
    everything = sorted(commands)
    if since is None:
        return everything, "no recorded commit to compare with"
    if git("rev-parse", "--is-inside-work-tree", check=False).returncode != 0:
        return everything, "not a git work tree"
    if git("cat-file", "-e", since + "^{commit}", check=False).returncode != 0:
        return everything, f"commit {since} is not in this clone"
    if git("merge-base", "--is-ancestor", since, "HEAD", check=False).returncode != 0:
        return everything, f"commit {since} is not an ancestor of HEAD"
    if version_then is not None and version_then != tidy_version():
        return everything, f"{since} was checked with clang-tidy {version_then}, this is {tidy_version()}"
    changed = changed_since(since)
    for path in EVERYTHING:
        if path in changed:
            return everything, f"{path} changed since {since}"
    closure = include_closure(code_folder_files())
    if closure is None:
        return everything, "an include names its file through a macro"
    stale = set(changed)
    for name, sources in GENERATED.items():
        if any(p.startswith(sources) for p in changed):
            stale.add(name)
    chosen = {f for f in commands if f in stale or closure.get(f, set()) & stale}
    if any(p == b or (b.endswith("/") and p.startswith(b)) for p in changed for b in BUILD_FILES):
        with tempfile.TemporaryDirectory(prefix="tidy-base-") as scratch:
            try:
                then = baseline_commands(since, scratch)
            except (RuntimeError, subprocess.CalledProcessError) as e:
                return everything, f"the compile commands of {since} could not be had ({e})"
        chosen |= {f for f, command in commands.items() if then.get(f) != command}
    return sorted(chosen), f"changed since {since}"


def run_one(build, path):
    start = time.monotonic()
    result = subprocess.run(
        ["clang-tidy", "-p", build, "--quiet", "--warnings-as-errors=*", os.path.join(ROOT, path)],
        capture_output=True, text=True)
    noise = re.compile(r"^\d+ (warnings?|errors?)( and \d+ (warnings?|errors?))? generated\.$")
    output = result.stdout + "".join(l + "\n" for l in result.stderr.splitlines() if not noise.match(l))
    return path, result.returncode, output, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--since")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-tidy"))
    parser.add_argument("-j", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    build = os.path.realpath(args.build)

    if args.record and args.since:
        sys.exit("tidy: --record records only a check from the recorded commit or of the whole tree")
    if args.record and git("status", "--porcelain", check=False).stdout.strip():
        sys.exit(f"tidy: --record needs a clean work tree, so the commit recorded is what was checked")

    commands = configure(ROOT, build)
    if args.all:
        files, why = sorted(commands), "every file asked for"
    elif args.since:
        files, why = select(commands, args.since, None)
    else:
        files, why = select(commands, *read_record())
    print(f"tidy: {len(files)} of {len(commands)} files to check ({why})", flush=True)
    if args.list:
        print("\n".join(files))
        return 0

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        for path, code, output, seconds in pool.map(lambda p: run_one(build, p), files):
            if code != 0:
                failed.append(path)
                print(f"tidy: {path} ({seconds:.0f} s):\n{output}", flush=True)
    if failed:
        print(f"tidy: findings in {len(failed)} of {len(files)} files: {' '.join(failed)}")
        return 1
    print(f"tidy: {len(files)} files clean")

    if args.record:
        head = git("rev-parse", "HEAD").stdout.strip()
        with open(os.path.join(ROOT, RECORD), "w") as f:
            f.write("# The newest commit whose whole tree passed scripts/tidy.py, and the\n"
                    "# clang-tidy that checked it; written by scripts/tidy.py --record.\n"
                    f"commit {head}\nclang-tidy {tidy_version()}\n")
        print(f"tidy: recorded {head} in {RECORD}; commit that file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
