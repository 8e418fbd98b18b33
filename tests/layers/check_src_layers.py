#!/usr/bin/env python3
"""Checks the include graph of the module's sources.

src/ has three layers, each including only from its own folder and the
layers below it: input/ at the bottom, decoder/ above it, interface/ on top.
Below all three lie the headers outside src/ (include/, format/, layout/ and
the host engine's hostengine/), which include nothing from src/.  The graph
has no cycle.

usage: check_src_layers.py PROJECT_ROOT [--print]
"""
import os
import re
import sys

LAYERS = ["input", "decoder", "interface"]  # bottom to top
BELOW_SRC = ["include", "format", "layout", "hostengine"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main():
    root = os.path.abspath(sys.argv[1])
    show = "--print" in sys.argv[2:]
    src = os.path.join(root, "src")
    failures = []

    def resolve(name, including_dir, search):
        for d in [including_dir] + search:
            path = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(path):
                return path
        return None

    def rel(path):
        return os.path.relpath(path, root)

    graph = {}
    below = [os.path.join(root, d) for d in BELOW_SRC]
    files = []
    for layer in LAYERS:
        folder = os.path.join(src, layer)
        files += [os.path.join(folder, f) for f in sorted(os.listdir(folder))
                  if f.endswith((".h", ".cpp"))]
    for d in below:
        if os.path.isdir(d):
            files += [os.path.join(d, f) for f in sorted(os.listdir(d)) if f.endswith(".h")]

    for path in files:
        in_src = path.startswith(src + os.sep)
        search = ([src] if in_src else []) + below
        with open(path, encoding="utf-8") as f:
            text = f.read()
        edges = []
        for name in INCLUDE.findall(text):
            target = resolve(name, os.path.dirname(path), search)
            if target is None:
                failures.append(f"{rel(path)}: \"{name}\" is found nowhere it may come from")
                continue
            edges.append(target)
            if not target.startswith(src + os.sep):
                continue
            if not in_src:
                failures.append(f"{rel(path)}: includes {rel(target)}, which lies in src/")
                continue
            own = LAYERS.index(os.path.relpath(path, src).split(os.sep)[0])
            other = LAYERS.index(os.path.relpath(target, src).split(os.sep)[0])
            if other > own:
                failures.append(f"{rel(path)}: includes {rel(target)}, a layer above it")
        graph[path] = edges

    # No cycle: a depth-first walk that never meets a file still on its path.
    state = {}

    def walk(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                cycle = trail[trail.index(nxt):] + [nxt]
                failures.append("include cycle: " + " -> ".join(rel(p) for p in cycle))
            elif nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = "done"

    for node in graph:
        if node not in state:
            walk(node, [node])

    if show:
        for path in files:
            if path.startswith(src + os.sep):
                names = [rel(t) for t in graph[path]]
                print(f"{rel(path)}: {', '.join(names) if names else '-'}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"include graph of src/: {len([p for p in files if p.startswith(src)])} files, "
          "one-way layers, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
