#!/usr/bin/env python3
"""Checks the product code's shape: the rules a reader of the tree relies on.

  - no two modules include each other (a module is a .h/.cpp pair: A.h or
    A.cpp includes B.h while B.h or B.cpp includes A.h);
  - no product source file is longer than 900 lines;
  - nothing under runtime/ includes config/, compiler/ or anything above;
  - with a build folder given: the product's static libraries define no
    mutable global (nm's B/D/b/d symbols are only constants in effect:
    Qt's meta-object tables, and thread-local caches).

Usage: check-structure.py [SOURCE_DIR] [--build BUILD_DIR]
Prints one line per fault and exits 1 when there is any.
"""

import argparse
import pathlib
import re
import subprocess
import sys

PRODUCT_DIRS = ("compiler", "config", "evaluation", "install", "io", "output",
                "render", "runtime", "shell", "tools")
MAX_LINES = 900
# What runtime/ may include of the product: itself and the file layer below it.
RUNTIME_MAY_INCLUDE = ("runtime/", "io/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# Writable data (nm's B, D, b, d) that is constant in effect: read-only
# after relocation, thread-local, or written once by the library that owns
# it (Qt's meta-object tables and resource registration, the C++ runtime's
# exception references and the atomic waits' shared table).
CONSTANT_SECTIONS = (".data.rel.ro", ".rodata", ".tbss", ".tdata")
CONSTANT_DATA = (
    re.compile(r"::staticMetaObject$"),
    re.compile(r"(^|::)qt_meta_"),
    re.compile(r"^QtPrivate::QMetaTypeInterfaceWrapper<.*>::metaType$"),
    re.compile(r"^qt_version_tag_use$"),
    re.compile(r"^\(anonymous namespace\)::dummy$"),  # rcc's resource registration
    re.compile(r"^DW\.ref\."),
    re.compile(r"^std::__detail::__waiter_pool_base::_S_for\(void const\*\)::__w$"),
    re.compile(r"^guard variable for "),
    re.compile(r"^(vtable|typeinfo|typeinfo name|VTT) for "),
    # The house's constants by name (kName, and the constants' table the
    # formulas read): const objects made at start-up live in .bss.
    re.compile(r"(^|::)k[A-Z]\w*$"),
    re.compile(r"(^|::)constantTable$"),
)


def product_files(root):
    for folder in PRODUCT_DIRS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and path.is_file():
                yield path


def includes_of(path, root):
    text = path.read_text(encoding="utf-8", errors="replace")
    found = []
    for name in INCLUDE.findall(text):
        for base in (root, path.parent):
            if (base / name).is_file():
                found.append((base / name).resolve().relative_to(root))
                break
    return found


def module_of(relative):
    return str(relative.with_suffix(""))


def mutual_pairs(root, files):
    # edges[A] = modules whose header A's header or source includes
    edges = {}
    for path in files:
        relative = path.relative_to(root)
        module = module_of(relative)
        for included in includes_of(path, root):
            if included.suffix != ".h":
                continue
            target = module_of(included)
            if target != module:
                edges.setdefault(module, set()).add(target)
    pairs = set()
    for a, targets in edges.items():
        for b in targets:
            if a in edges.get(b, ()) and a < b:
                pairs.add((a, b))
    return [f"mutual include: {a} <-> {b}" for a, b in sorted(pairs)]


def long_files(root, files):
    faults = []
    for path in files:
        with path.open(encoding="utf-8", errors="replace") as text:
            count = sum(1 for _ in text)
        if count > MAX_LINES:
            faults.append(f"too long: {path.relative_to(root)} has {count} lines "
                          f"(at most {MAX_LINES})")
    return faults


def runtime_reach(root, files):
    faults = []
    for path in files:
        relative = path.relative_to(root)
        if relative.parts[0] != "runtime":
            continue
        for included in includes_of(path, root):
            if not str(included).startswith(RUNTIME_MAY_INCLUDE):
                faults.append(f"runtime reaches up: {relative} includes {included}")
    return faults


def constant_in_effect(name, section):
    return section.startswith(CONSTANT_SECTIONS) or any(
        pattern.search(name) for pattern in CONSTANT_DATA)


def mutable_globals(build):
    libraries = sorted(p for p in build.rglob("libqurve_*.a") if "_autogen" not in str(p))
    if not libraries:
        return [f"no product library under {build}: build it first"]
    faults = set()
    for library in libraries:
        listing = subprocess.run(["nm", "-C", "--defined-only", "--format=sysv", str(library)],
                                 capture_output=True, text=True, check=True)
        for line in listing.stdout.splitlines():
            fields = [field.strip() for field in line.split("|")]
            if len(fields) < 7 or fields[2] not in ("B", "D", "b", "d"):
                continue
            name, section = fields[0], fields[6]
            if not constant_in_effect(name, section):
                faults.add(f"mutable global: {library.name}: {name} ({section})")
    return sorted(faults)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", nargs="?", default=pathlib.Path(__file__).parent.parent,
                        type=pathlib.Path)
    parser.add_argument("--build", type=pathlib.Path,
                        help="build folder whose static libraries nm reads")
    args = parser.parse_args()
    root = args.source.resolve()
    files = list(product_files(root))
    faults = mutual_pairs(root, files) + long_files(root, files) + runtime_reach(root, files)
    if args.build:
        faults += mutable_globals(args.build.resolve())
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
