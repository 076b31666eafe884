#!/usr/bin/env python3
"""Runs clang-tidy over every translation unit of a build and fails on any finding.

clang-tidy spends most of its time on the standard library and the big headers that every file
includes, so files that share compile flags and tidy settings are analysed together: one generated
file includes a few of them, and the headers are parsed and matched once. A group that does not
compile as one, or warns where the files alone would not (two files defining the same internal
name), is split until it does not, so every file is still analysed exactly as written.

A file that came out clean is remembered in a cache outside the checkout (ZC_TIDY_CACHE, default
~/.cache/zorbel-clicker/clang-tidy) under a key of everything that decides its result: the bytes of
every file its translation unit reads (as the preprocessor resolves them now), its flags, its
effective tidy settings, clang-tidy's binary and version and this script. Paths inside the checkout
enter the key relative to it, so another clone on the same machine reuses the results. Files with
findings are never remembered, so they are checked, and reported, every time.

usage: run_clang_tidy.py BUILD_DIR [--jobs N] [--group-size N] [--clang-tidy PATH] [--no-cache]
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# clang-tidy does not know these GCC-only options.
GCC_ONLY = re.compile(r"^-W(no-)?(restrict|maybe-uninitialized|stringop-.*|class-memaccess|invalid-pch)$")
FINDING = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def target_of(entry):
    """The build target an entry belongs to (CMake's CMakeFiles/<target>.dir in its output)."""
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", entry.get("output", "") or entry.get("command", ""))
    return match.group(1) if match else ""


def without_precompiled_headers(args):
    """The arguments without CMake's precompiled header (clang's -Xclang pairs, GCC's -include):
    each file is analysed as written, with only the headers it includes itself."""
    kept, at = [], 0
    while at < len(args):
        if args[at:at + 1] == ["-Xclang"] and at + 3 < len(args) and \
                args[at + 1] in ("-include-pch", "-include") and "cmake_pch" in args[at + 3]:
            at += 4
        elif args[at] == "-include" and at + 1 < len(args) and "cmake_pch" in args[at + 1]:
            at += 2
        else:
            kept.append(args[at])
            at += 1
    return kept


def compile_flags(entry):
    """The entry's compiler arguments without the compiler, the output, the source and the
    precompiled header."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in without_precompiled_headers(args[1:]):
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = arg != "-c"
            continue
        if arg in ("-MD", "-MMD") or arg == entry["file"] or GCC_ONLY.match(arg):
            continue
        kept.append(arg)
    return tuple(kept)


def effective_config(tidy, source, cache):
    """The tidy settings that apply to `source` (its folder's .clang-tidy, inheritance resolved)."""
    folder = os.path.dirname(source)
    if folder not in cache:
        dumped = subprocess.run([tidy, "--dump-config", source], capture_output=True, text=True,
                                check=True, cwd=ROOT)
        cache[folder] = dumped.stdout
    return cache[folder]


def default_cache():
    if os.environ.get("ZC_TIDY_CACHE"):
        return os.environ["ZC_TIDY_CACHE"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(base, "zorbel-clicker", "clang-tidy")


def relative_to_root(text):
    return text.replace(ROOT + os.sep, "@root@/").replace(ROOT, "@root@")


class CleanCache:
    """Keys of files that came out clean, one empty file per key."""

    def __init__(self, folder, tidy):
        self.folder = folder
        tidy_path = os.path.realpath(shutil.which(tidy) or tidy)
        # The preprocessor of clang-tidy's own LLVM, so headers resolve as clang-tidy sees them.
        self.clang = os.path.join(os.path.dirname(tidy_path), "clang++")
        if not os.path.exists(self.clang):
            self.clang = "clang++"
        stat = os.stat(tidy_path)
        version = subprocess.run([tidy, "--version"], capture_output=True, text=True,
                                 check=True).stdout
        with open(os.path.abspath(__file__), "rb") as script:
            self.common = hashlib.sha256(
                f"{tidy_path}\0{stat.st_size}\0{stat.st_mtime_ns}\0{version}\0".encode() +
                script.read()).hexdigest()
        self.digests = {}

    def digest(self, path):
        if path not in self.digests:
            with open(path, "rb") as read:
                self.digests[path] = hashlib.sha256(read.read()).hexdigest()
        return self.digests[path]

    def key(self, source, flags, config, directory):
        """The file's key, or None when its includes cannot be listed."""
        run = subprocess.run([self.clang, *flags, "-M", source], capture_output=True, text=True,
                             errors="replace", cwd=directory)
        if run.returncode != 0:
            return None
        deps = run.stdout.replace("\\\n", " ").split(":", 1)[1].split()
        paths = {os.path.realpath(os.path.join(directory, dep)) for dep in deps}
        # The header filter sees absolute paths: whether the checkout's own path matches it
        # decides which headers are reported.
        header_filter = re.search(r"^HeaderFilterRegex:\s*'(.*)'\s*$", config, re.M)
        root_matches = bool(header_filter and re.search(header_filter.group(1), ROOT + os.sep))
        text = [self.common, config, relative_to_root(directory), relative_to_root(source),
                str(root_matches), *(relative_to_root(f) for f in flags)]
        # In the order of the names as keyed, which is the same in every clone.
        text += sorted(f"{relative_to_root(path)} {self.digest(path)}" for path in paths)
        return hashlib.sha256("\0".join(text).encode()).hexdigest()

    def path(self, key):
        return os.path.join(self.folder, key[:2], key[2:])

    def has(self, key):
        return key is not None and os.path.exists(self.path(key))

    def add(self, key):
        if key is None:
            return
        os.makedirs(os.path.dirname(self.path(key)), exist_ok=True)
        with open(self.path(key), "w", encoding="utf-8"):
            pass


def analyse(tidy, work, name, group, flags, config, directory):
    """Findings of one group as (findings, failed to compile)."""
    unit = os.path.join(work, name + ".cpp")
    with open(unit, "w", encoding="utf-8") as out:
        for source in group:
            out.write(f'#include "{source}" // NOLINT(bugprone-suspicious-include)\n')
    run = subprocess.run([tidy, "--quiet", "--config", config, unit, "--", *flags],
                         capture_output=True, text=True, cwd=directory)
    findings, broken = set(), False
    for line in COLOUR.sub("", run.stdout + run.stderr).splitlines():
        match = FINDING.match(line)
        if not match:
            continue
        if "[clang-diagnostic-" in line or match.group(4) == "error":
            if not broken and os.environ.get("ZC_TIDY_DEBUG"):
                print(f"split {name} ({len(group)} files): {line}", file=sys.stderr)
            broken = True
        path = os.path.realpath(match.group(1))
        if path.startswith(ROOT + os.sep) and not path.startswith(work):
            findings.add(f"{os.path.relpath(path, ROOT)}:{match.group(2)}:{match.group(3)}: "
                         f"{match.group(4)}: {match.group(5)}")
    return findings, broken


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--group-size", type=int, default=32)
    parser.add_argument("--clang-tidy", default="clang-tidy")
    parser.add_argument("--no-cache", action="store_true", help="check every file, remember none")
    args = parser.parse_args()

    began = time.monotonic()
    build = os.path.abspath(args.build_dir)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as db:
        entries = json.load(db)
    work = os.path.join(build, "tidy")
    os.makedirs(work, exist_ok=True)

    configs, groups = {}, {}
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        # CMake's source of a precompiled header is the headers themselves, not a file of the tree.
        if not source.startswith(ROOT + os.sep) or source.endswith("cmake_pch.hxx.cxx"):
            continue
        config = effective_config(args.clang_tidy, source, configs)
        # One target at a time: targets may have their own main, and share nothing else.
        key = (entry["directory"], target_of(entry), compile_flags(entry), config)
        groups.setdefault(key, []).append(source)

    cache = None if args.no_cache else CleanCache(default_cache(), args.clang_tidy)
    keys, checked = {}, set()
    if cache:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {(source, key): pool.submit(cache.key, source, key[2], key[3], key[0])
                       for key, sources in groups.items() for source in set(sources)}
            keys = {at: future.result() for at, future in futures.items()}

    pending = []
    for (directory, target, flags, config), sources in sorted(groups.items()):
        group = (directory, target, flags, config)
        sources = sorted(s for s in set(sources) if not (cache and cache.has(keys[(s, group)])))
        checked.update(sources)
        for at in range(0, len(sources), args.group_size):
            pending.append((directory, target, flags, config, sources[at:at + args.group_size]))

    findings, units = set(), 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        running = {}

        def submit(item):
            nonlocal units
            units += 1
            directory, _, flags, config, sources = item
            future = pool.submit(analyse, args.clang_tidy, work, f"unit{units}", sources, flags,
                                 config, directory)
            running[future] = item

        for item in pending:
            submit(item)
        while running:
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                directory, target, flags, config, sources = running.pop(future)
                found, broken = future.result()
                if broken and len(sources) > 1:
                    half = len(sources) // 2
                    submit((directory, target, flags, config, sources[:half]))
                    submit((directory, target, flags, config, sources[half:]))
                else:
                    findings |= found
                    if cache and not found and not broken:
                        for source in sources:
                            cache.add(keys[(source, (directory, target, flags, config))])

    files = len({s for g in groups.values() for s in g})
    for line in sorted(findings):
        print(line)
    print(f"clang-tidy: {files} files ({files - len(checked)} unchanged and clean before) in "
          f"{units} runs, {len(findings)} finding(s), {time.monotonic() - began:.0f} s",
          file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
