#!/usr/bin/env python3
"""Fails when an include in engine/ or app/ reaches up the layering.

Two orders, lowest first, are read from the build: the engine's modules (ZC_ENGINE_MODULES in
CMakeLists.txt) and the app's subsystems (ZC_APP_SUBSYSTEMS in app/CMakeLists.txt), one folder
each. A file includes only headers of its own folder and earlier ones, and engine/ never includes
app/. The files at app/'s top level (register.cpp, main.cpp, ...) sit above every subsystem, so they
may include any of them and no subsystem includes them. A source folder missing from its order, or
an order naming a folder with no sources, is reported too, since its place would be unknown.

Prints one line per finding ("file:line: message" for an include) and a count, and exits 1 when
there is any.

usage: check_layers.py [--root DIR]
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CMAKE_COMMENT = re.compile(r"#.*$", re.MULTILINE)


class Layer:
    """One ordered set of folders: engine/<module> or app/<subsystem>."""

    def __init__(self, folder, variable, listed_in, order):
        self.folder = folder
        self.variable = variable
        self.listed_in = listed_in
        self.rank = {name: index for index, name in enumerate(order)}


def read_order(root, cmake_file, variable):
    """The words of `set(<variable> ...)` in a CMake file under root."""
    with open(os.path.join(root, cmake_file), encoding="utf-8") as file:
        text = CMAKE_COMMENT.sub("", file.read())
    match = re.search(r"\b(?i:set)\(\s*" + variable + r"\s([^)]*)\)", text)
    if not match or not match.group(1).split():
        sys.exit(f"check_layers: no set({variable} ...) in {cmake_file}")
    return match.group(1).split()


def source_files(root, folder):
    """Every source file under root/folder, as paths relative to root, in a stable order."""
    found = []
    for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(directory, name), root))
    return found


def place_of(path, layers):
    """(layer, folder name) of a root-relative path; the name is None at the layer's top level."""
    parts = path.split("/")
    for layer in layers:
        if parts[0] == layer.folder:
            return layer, parts[1] if len(parts) > 2 else None
    return None, None


def resolve(root, including, delimiter, target):
    """The root-relative path an include names: next to the including file first, as the compiler
    looks for quoted names, then from the root, the project's one include directory."""
    if delimiter == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
        if os.path.isfile(os.path.join(root, beside)) and not beside.startswith(".."):
            return beside
    return os.path.normpath(target)


def check_folders(layers, files):
    """Findings for source folders outside their order, order entries without sources, and engine
    sources outside every module."""
    findings = []
    for layer in layers:
        present = {place_of(path, layers)[1] for path in files if path.startswith(layer.folder + "/")}
        for name in sorted(present - {None} - set(layer.rank)):
            findings.append(f"{layer.folder}/{name}/: a source folder not in {layer.variable} "
                            f"({layer.listed_in})")
        for name in sorted(set(layer.rank) - present):
            findings.append(f"{layer.listed_in}: {layer.variable} names {layer.folder}/{name}, "
                            "which holds no sources")
    engine = layers[0]
    for path in files:
        layer, name = place_of(path, layers)
        if layer is engine and name is None:
            findings.append(f"{path}: a source file outside every module of {engine.variable}")
    return findings


def check_include(source, target, layers):
    """Why an include from one root-relative path to another breaks the layering, or None."""
    engine, app = layers
    from_layer, from_name = place_of(source, layers)
    to_layer, to_name = place_of(target, layers)
    if from_layer is None or to_layer is None or from_name is None:
        return None
    if from_layer is engine and to_layer is app:
        return f"includes {target}: engine/ never includes app/"
    if from_layer is not to_layer:
        return None
    if to_name is None:
        if to_layer is app:
            return f"includes {target}: app/'s top-level files sit above every subsystem"
        return None
    rank = to_layer.rank
    if from_name in rank and to_name in rank and rank[to_name] > rank[from_name]:
        return (f"includes {target}: {to_layer.folder}/{to_name} comes after "
                f"{from_layer.folder}/{from_name} in {to_layer.variable}")
    return None


def check(root):
    """Every finding in the tree under root (the folders', then the includes' in file and line
    order) and the number of files read."""
    layers = (
        Layer("engine", "ZC_ENGINE_MODULES", "CMakeLists.txt",
              read_order(root, "CMakeLists.txt", "ZC_ENGINE_MODULES")),
        Layer("app", "ZC_APP_SUBSYSTEMS", "app/CMakeLists.txt",
              read_order(root, "app/CMakeLists.txt", "ZC_APP_SUBSYSTEMS")),
    )
    files = [path for layer in layers for path in source_files(root, layer.folder)]
    findings = check_folders(layers, files)
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8") as file:
            for number, line in enumerate(file, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1), match.group(2))
                problem = check_include(path, target, layers)
                if problem:
                    findings.append(f"{path}:{number}: {problem}")
    return findings, len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--root", default=default_root, help="the source tree (default: this one)")
    args = parser.parse_args()
    findings, file_count = check(args.root)
    for finding in findings:
        print(finding)
    if findings:
        print(f"check_layers: {len(findings)} finding(s) in {file_count} files")
        return 1
    print(f"check_layers: {file_count} files, every include in order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
