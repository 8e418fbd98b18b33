#!/usr/bin/env python3
"""Checks the include graphs of the module's sources, the host library's and
the writer's.

Each tree is a stack of folders, bottom first (the tables below).  A file
includes only from its own folder and the folders below it; below every
folder of a tree lie the headers outside it (include/, format/, layout/ and
for the host library its interface, hostlib/include/), which include nothing
from the trees.  The writer (tools/writer) takes from format/ and the host
library's character sets only, and nothing they include may lead further.
The whole graph has no cycle.

usage: check_src_layers.py PROJECT_ROOT [--print]
       check_src_layers.py --self-test
"""
import os
import re
import sys
import tempfile

# ---- The layers: edit here ---------------------------------------------------

# The module: src/<folder>, bottom to top.
SRC_LAYERS = ["input", "decoder", "interface"]
SRC_BELOW = ["include", "format", "layout", "hostengine"]

# The host library: hostlib/src/<folder>, bottom to top.  A new folder goes
# where its includes put it; a folder missing here fails the check.
HOST_LAYERS = [
    "charset",  # the 8-bit character sets
    "common",   # status, style, units, the paragraph, the sink interface, the
                # tab ruler, the record of a call: what every part shares
    "output",   # writing files safely: temporaries, links, renames, names shown
    "module",   # loading the module
    "file",     # the file objects the module reads through
    "driver",   # one document through the module, the margins it read
    "export",   # the ODT and DOCX exporters
    "render",   # printed pages: PDF and PNG
    "convert",  # the text and HTML converters, the events, conversion by name
    "pull",     # paragraphs pulled one at a time
    "verdict",  # the judgement on a file: a document, damaged, or none
    "batch",    # many files listed, planned, converted and reported
    "api",      # the C interface
]
HOST_BELOW = ["hostlib/include", "include", "format", "layout"]
# Headers the build makes, by name: the source each is made from.
GENERATED = {"wordmarc_host_version.h": "hostlib/include/wordmarc_host_version.h.in"}

# The writer and all it may reach.
WRITER = "tools/writer"
WRITER_MAY_USE = ["format", "hostlib/src/charset"]

# Upward includes that are known and wait for their folders' next change:
# (including file, included file) -> why it stands.  One that is gone fails
# the check until its line here is gone too.
KNOWN_UPWARD = {}

# ------------------------------------------------------------------------------

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def make_config(host_layers=HOST_LAYERS, known_upward=KNOWN_UPWARD):
    return {
        "trees": [
            {"base": "src", "layers": SRC_LAYERS, "below": SRC_BELOW},
            {"base": "hostlib/src", "layers": host_layers, "below": HOST_BELOW},
        ],
        "generated": GENERATED,
        "writer": WRITER,
        "writer_may_use": WRITER_MAY_USE,
        "known_upward": known_upward,
    }


def sources(folder, suffixes=(".h", ".cpp")):
    if not os.path.isdir(folder):
        return []
    return [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(suffixes)]


def check(root, config):
    """The failures of the tree at root, and the include graph."""
    root = os.path.abspath(root)
    failures = []
    graph = {}

    def rel(path):
        return os.path.relpath(path, root)

    def inside(path, folder):
        return path.startswith(os.path.join(root, folder) + os.sep)

    def resolve(name, including_dir, search):
        for d in [including_dir] + search:
            path = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(path):
                return path
        made = config["generated"].get(name)
        if made and os.path.isfile(os.path.join(root, made)):
            return os.path.join(root, made)
        return None

    def read_edges(path, search):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        edges = []
        for name in INCLUDE.findall(text):
            target = resolve(name, os.path.dirname(path), search)
            if target is None:
                failures.append(f"{rel(path)}: \"{name}\" is found nowhere it may come from")
            else:
                edges.append(target)
        graph[path] = edges
        return edges

    known = dict(config["known_upward"])
    used_known = set()
    below_all = sorted({d for tree in config["trees"] for d in tree["below"]})
    tree_bases = [tree["base"] for tree in config["trees"]] + [config["writer"]]

    # The headers below the trees: they reach nothing inside one.
    for d in below_all:
        search = [os.path.join(root, b) for b in below_all]
        for path in sources(os.path.join(root, d), (".h",)):
            for target in read_edges(path, search):
                if any(inside(target, base) for base in tree_bases):
                    failures.append(f"{rel(path)}: includes {rel(target)}, which lies above it")

    for tree in config["trees"]:
        base = os.path.join(root, tree["base"])
        layers = tree["layers"]
        search = [base] + [os.path.join(root, d) for d in tree["below"]]
        for layer in layers:
            if not os.path.isdir(os.path.join(base, layer)):
                failures.append(f"{tree['base']}/{layer}/: a layer in the table without a folder")
        for entry in sorted(os.listdir(base)) if os.path.isdir(base) else []:
            path = os.path.join(base, entry)
            if os.path.isdir(path) and entry not in layers:
                failures.append(f"{tree['base']}/{entry}/: a folder in no layer; "
                                "give it its place in the table")
            elif os.path.isfile(path) and entry.endswith((".h", ".cpp")):
                failures.append(f"{tree['base']}/{entry}: a source outside every layer")
        for own, layer in enumerate(layers):
            for path in sources(os.path.join(base, layer)):
                for target in read_edges(path, search):
                    if not inside(target, tree["base"]):
                        # Outside the tree: only the headers below it.
                        if not any(inside(target, d) for d in tree["below"]):
                            failures.append(f"{rel(path)}: includes {rel(target)}, "
                                            "which is neither in its tree nor below it")
                        continue
                    folder = os.path.relpath(target, base).split(os.sep)[0]
                    other = layers.index(folder) if folder in layers else len(layers)
                    if other <= own:
                        continue
                    edge = (rel(path), rel(target))
                    if edge in known:
                        used_known.add(edge)
                        continue
                    failures.append(f"{rel(path)}: includes {rel(target)}, a layer above it "
                                    f"({layer} lies below {folder})")

    for edge in sorted(set(known) - used_known):
        failures.append(f"{edge[0]} no longer includes {edge[1]}: "
                        "take its line out of KNOWN_UPWARD")

    # The writer, and everything its includes reach.
    writer = config["writer"]
    allowed = [writer] + config["writer_may_use"]
    writer_search = [os.path.join(root, d) for d in config["writer_may_use"]]
    writer_search += [os.path.join(root, t["base"]) for t in config["trees"]]
    writer_files = sources(os.path.join(root, writer))
    for path in writer_files:
        read_edges(path, writer_search)
    reached = {}
    todo = [(p, [p]) for p in writer_files]
    while todo:
        path, trail = todo.pop()
        for target in graph.get(path, []):
            if target in reached:
                continue
            reached[target] = trail + [target]
            if not any(inside(target, d) for d in allowed):
                failures.append("the writer reaches " + rel(target) + ", which is neither "
                                "format/ nor the character sets: "
                                + " -> ".join(rel(p) for p in trail + [target]))
                continue
            todo.append((target, trail + [target]))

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

    for node in list(graph):
        if node not in state:
            walk(node, [node])
    return failures, graph


def self_test():
    """The checker over small trees: a sound one passes, each planted fault fails."""
    sound = {
        "include/wordmarc.h": "",
        "format/wordmarc_format.h": "",
        "format/break_kind.h": '#include "wordmarc_format.h"\n',
        "layout/layout.h": '#include "wordmarc_format.h"\n',
        "hostengine/engine.h": "",
        "hostlib/include/wordmarc_host.h": '#include "wordmarc.h"\n',
        "hostlib/include/wordmarc_host_version.h.in": "",
        "src/input/in.h": '#include "wordmarc.h"\n',
        "src/decoder/dec.cpp": '#include "input/in.h"\n#include "wordmarc_format.h"\n',
        "src/interface/api.cpp": '#include "decoder/dec.h"\n',
        "src/decoder/dec.h": '#include "input/in.h"\n',
        "tools/writer/writer.cpp": '#include "writer.h"\n#include "charset/cs.h"\n'
                                   '#include "wordmarc_format.h"\n',
        "tools/writer/writer.h": "",
    }
    host_layers = ["common", "charset", "file", "api"]
    for layer in host_layers:
        sound[f"hostlib/src/{layer}/{layer}_a.h"] = ""
    sound["hostlib/src/charset/cs.h"] = ""
    sound["hostlib/src/file/f.h"] = '#include "common/common_a.h"\n#include "break_kind.h"\n'
    sound["hostlib/src/api/api.cpp"] = ('#include "file/f.h"\n#include "wordmarc_host.h"\n'
                                        '#include "wordmarc_host_version.h"\n')
    known = ("hostlib/src/file/f.h", "hostlib/src/api/api_a.h")

    def config(known_upward=None):
        return make_config(host_layers, known_upward or {})

    def plant(changes):
        files = dict(sound)
        for name, text in changes.items():
            if text is None:
                files.pop(name, None)
            else:
                files[name] = files.get(name, "") + text
        return files

    up = '#include "api/api_a.h"\n'
    cases = [
        # (what, changes, config, the failure expected: a piece of its text, or None)
        ("a sound tree", {}, config(), None),
        ("an upward include in the host library",
         {"hostlib/src/common/common_a.h": up}, config(), "a layer above it"),
        ("an upward include in the module", {"src/input/in.h": '#include "decoder/dec.h"\n'},
         config(), "a layer above it"),
        ("a cycle inside one folder",
         {"hostlib/src/file/g.h": '#include "file/f.h"\n', "hostlib/src/file/f.h":
          '#include "file/g.h"\n'}, config(), "include cycle"),
        ("the writer taking a file object", {"tools/writer/writer.h": '#include "file/f.h"\n'},
         config(), "the writer reaches hostlib/src/file/f.h"),
        ("the writer reaching further through the character sets",
         {"hostlib/src/charset/cs.h": '#include "common/common_a.h"\n'}, config(),
         "the writer reaches hostlib/src/common/common_a.h"),
        ("a folder in no layer", {"hostlib/src/extra/x.h": ""}, config(), "a folder in no layer"),
        ("a header below including a tree", {"format/break_kind.h": '#include "../src/input/in.h"\n'},
         config(), "which lies above it"),
        ("the module including the host interface", {"src/input/in.h": '#include "wordmarc_host.h"\n'},
         config(), "found nowhere"),
        ("a known upward include", {"hostlib/src/file/f.h": up},
         config({known: "planted"}), None),
        ("a known upward include that is gone", {}, config({known: "planted"}),
         "take its line out of KNOWN_UPWARD"),
    ]
    wrong = []
    for what, changes, cfg, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            for name, text in plant(changes).items():
                path = os.path.join(tmp, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            failures, _ = check(tmp, cfg)
        if expected is None and failures:
            wrong.append(f"{what}: should pass, failed with {failures}")
        elif expected is not None and not any(expected in f for f in failures):
            wrong.append(f"{what}: should fail with '{expected}', gave {failures or 'a pass'}")
    for line in wrong:
        print("FAIL:", line)
    if wrong:
        return 1
    print(f"checker self-test: {len(cases)} trees, each judged as it should be")
    return 0


def main():
    if "--self-test" in sys.argv[1:]:
        return self_test()
    root = os.path.abspath(sys.argv[1])
    failures, graph = check(root, make_config())
    if "--print" in sys.argv[2:]:
        for path in sorted(graph):
            names = [os.path.relpath(t, root) for t in graph[path]]
            print(f"{os.path.relpath(path, root)}: {', '.join(names) if names else '-'}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    counted = {base: len([p for p in graph if p.startswith(os.path.join(root, base) + os.sep)])
               for base in ["src", "hostlib/src", WRITER]}
    print("include graphs: " + ", ".join(f"{base}/ {n} files" for base, n in counted.items())
          + f"; one-way layers, {len(KNOWN_UPWARD)} known upward includes, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
