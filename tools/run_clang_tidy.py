#!/usr/bin/env python3
"""Runs clang-tidy over every translation unit of a build and fails on any finding.

clang-tidy spends most of its time on the standard library and the big headers that every file
includes, so files that share compile flags and tidy settings are analysed together: one generated
file includes a few of them, and the headers are parsed and matched once. A group that does not
compile as one, or warns where the files alone would not (two files defining the same internal
name), is split until it does not, so every file is still analysed exactly as written.

usage: run_clang_tidy.py BUILD_DIR [--jobs N] [--group-size N] [--clang-tidy PATH]
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# clang-tidy does not know these GCC-only options.
GCC_ONLY = re.compile(r"^-W(no-)?(restrict|maybe-uninitialized|stringop-.*|class-memaccess)$")
FINDING = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def target_of(entry):
    """The build target an entry belongs to (CMake's CMakeFiles/<target>.dir in its output)."""
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", entry.get("output", "") or entry.get("command", ""))
    return match.group(1) if match else ""


def compile_flags(entry):
    """The entry's compiler arguments without the compiler, the output and the source."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args[1:]:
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
        if not source.startswith(ROOT + os.sep):
            continue
        config = effective_config(args.clang_tidy, source, configs)
        # One target at a time: targets may have their own main, and share nothing else.
        key = (entry["directory"], target_of(entry), compile_flags(entry), config)
        groups.setdefault(key, []).append(source)

    pending = []
    for (directory, _, flags, config), sources in sorted(groups.items()):
        sources = sorted(set(sources))
        for at in range(0, len(sources), args.group_size):
            pending.append((directory, flags, config, sources[at:at + args.group_size]))

    findings, units = set(), 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        running = {}

        def submit(item):
            nonlocal units
            units += 1
            directory, flags, config, sources = item
            future = pool.submit(analyse, args.clang_tidy, work, f"unit{units}", sources, flags,
                                 config, directory)
            running[future] = item

        for item in pending:
            submit(item)
        while running:
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                directory, flags, config, sources = running.pop(future)
                found, broken = future.result()
                if broken and len(sources) > 1:
                    half = len(sources) // 2
                    submit((directory, flags, config, sources[:half]))
                    submit((directory, flags, config, sources[half:]))
                else:
                    findings |= found

    files = len({s for g in groups.values() for s in g})
    for line in sorted(findings):
        print(line)
    print(f"clang-tidy: {files} files in {units} runs, {len(findings)} finding(s), "
          f"{time.monotonic() - began:.0f} s", file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
