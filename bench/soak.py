#!/usr/bin/env python3
"""Soak of the batch converter: `wordmarc convert` of many generated documents.

    python3 bench/soak.py WORDMARC [--files N] [--jobs J] [--to FORMAT] [--keep DIR]

Writes N documents (default 100000) into a tree of folders of 1000 each:
copies of a few dozen documents made by `wordmarc make`, of every kind of
content and from a few hundred bytes to a few tens of kilobytes, and one
in a hundred a plain text file named .wm, which must fail.  Converts the
tree with -j J (default: the processors) and --report, sampling the
program's resident memory as it runs, and checks:

- every input has exactly one line in the report, converted or failed as
  it should be, and every converted input exactly one output, whole (the
  copies of one document give the same bytes), and no temporary file is
  left;
- the summary line's counts agree with the report;
- the memory stays flat: the peak of the last half of the run is within
  10 % (and 8 MiB) of the peak of its first tenth, so it does not grow with
  the number of files done.

Prints the figures (files and bytes a second, memory) and exits 1 when a
check fails.  A benchmark, not a test: 100000 files take a minute or more;
CI runs 2000.
"""
import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The documents' sources: each line a paragraph; {n} repeats a piece.
PIECES = [
    "A plain paragraph of prose that goes on for a while, as memos do.\n",
    "{format tabs 20 40; align . .; spacing 1}\nItem{dtab}Qty{dtab}Amount\n"
    "Paper{dtab}12{dtab}55.20\nRibbons{dtab}3{dtab}7.5\n",
    "{on}Italic words{off} and {flag 0x40 B}old, {sup 2} and H{sub 2}O, {framed x}.\n",
    "{indent 4}An indented paragraph.\n{region}A shaded region{br} and after.\n",
    "Before the page.\n{page}\nAfter the page.\n",
    "Tabs\tin\ttext and {num 1986} and caf\u00e9 \u00bd.\n",
]


def make_documents(wordmarc, work):
    """A few dozen documents of every kind and size; the paths."""
    sources = os.path.join(work, "sources")
    os.makedirs(sources)
    documents = []
    for i in range(36):
        text = "".join(PIECES[(i + k) % len(PIECES)] for k in range(1 + i % 5))
        text *= 1 + (i * 7) % 40  # a few hundred bytes to a few tens of kilobytes
        source = os.path.join(sources, f"doc{i}.wms")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        document = os.path.join(sources, f"doc{i}.wm")
        subprocess.run([wordmarc, "make", source, "-o", document], check=True)
        documents.append(document)
    return documents


def write_tree(inputs, documents, count):
    """count inputs, one in a hundred not a document; {relative path: template or None}."""
    planned = {}
    for n in range(count):
        folder = os.path.join(inputs, f"d{n // 1000:03d}")
        if n % 1000 == 0:
            os.makedirs(folder)
        name = os.path.join(folder, f"doc{n:06d}.wm")
        if n % 100 == 99:
            with open(name, "w") as f:
                f.write("not a document, only text with a document's name\n")
            planned[os.path.relpath(name, inputs)] = None
        else:
            template = documents[n % len(documents)]
            shutil.copyfile(template, name)
            planned[os.path.relpath(name, inputs)] = template
    return planned


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("wordmarc")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--to", default="text", choices=["text", "html", "events"])
    parser.add_argument("--keep", help="work in this folder and leave it")
    args = parser.parse_args()
    wordmarc = os.path.abspath(args.wordmarc)
    extension = {"text": ".txt", "html": ".html", "events": ".jsonl"}[args.to]

    work = args.keep or tempfile.mkdtemp(prefix="wordmarc-soak-")
    os.makedirs(work, exist_ok=True)
    try:
        documents = make_documents(wordmarc, work)
        inputs, outputs = os.path.join(work, "in"), os.path.join(work, "out")
        report = os.path.join(work, "report.jsonl")
        started = time.monotonic()
        planned = write_tree(inputs, documents, args.files)
        print(f"wrote {args.files} inputs in {time.monotonic() - started:.1f} s")

        command = [wordmarc, "convert", "-t", args.to, "-j", str(args.jobs), "-o", outputs,
                   "--report", report, inputs]
        samples = []
        started = time.monotonic()
        with open(os.path.join(work, "stderr.txt"), "w+") as err:
            run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err)
            while run.poll() is None:
                kib = resident_kib(run.pid)
                if kib is not None:
                    samples.append((time.monotonic() - started, kib))
                time.sleep(0.05)
            elapsed = time.monotonic() - started
            err.seek(0)
            stderr = err.read()
        problems = check(planned, inputs, outputs, extension, report, stderr, run.returncode,
                         documents, args.to, wordmarc)
        problems += check_memory(samples)

        converted = sum(1 for t in planned.values() if t is not None)
        size = sum(os.path.getsize(os.path.join(inputs, p)) for p in planned)
        peak = max((kib for _, kib in samples), default=0)
        print(f"converted {converted} of {args.files} files ({size / 1e6:.1f} MB) in "
              f"{elapsed:.1f} s with -j {args.jobs}: {args.files / elapsed:.0f} files/s, "
              f"{size / 1e6 / elapsed:.1f} MB/s; resident memory at most {peak / 1024:.1f} MiB "
              f"({len(samples)} samples)")
        for i in range(0, len(samples), max(1, len(samples) // 10)):
            print(f"  at {samples[i][0]:6.1f} s: {samples[i][1] / 1024:6.1f} MiB")
        for problem in problems[:20]:
            print("FAIL:", problem)
        return 1 if problems else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def check(planned, inputs, outputs, extension, report, stderr, status, documents, to, wordmarc):
    problems = []
    failing = sum(1 for t in planned.values() if t is None)
    if status != (1 if failing else 0):
        problems.append(f"exit status {status}")
    lines = collections.Counter()
    statuses = collections.Counter()
    with open(report) as f:
        for line in f:
            entry = json.loads(line)
            relative = os.path.relpath(entry["input"], inputs)
            lines[relative] += 1
            statuses[entry["status"]] += 1
            template = planned.get(relative, "unplanned")
            expected = "failed" if template is None else "converted"
            if template == "unplanned" or entry["status"] != expected:
                problems.append(f"{relative}: {entry['status']} in the report")
    missing = [p for p in planned if lines[p] != 1]
    if missing:
        problems.append(f"{len(missing)} inputs without exactly one report line, e.g. {missing[0]}")

    # One output per converted input, each that of its template.
    expected_bytes = {}
    for template in set(documents):
        expected_bytes[template] = subprocess.run(
            [wordmarc, to, template], check=True, capture_output=True).stdout
    seen = set()
    for folder, _, names in os.walk(outputs):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, outputs)
            if ".wordmarc-tmp-" in name:
                problems.append(f"a temporary file left: {relative}")
                continue
            seen.add(relative)
    for relative, template in planned.items():
        output = os.path.splitext(relative)[0] + extension
        if template is None:
            if output in seen:
                problems.append(f"{output}: written for an input that failed")
            continue
        if output not in seen:
            problems.append(f"{output}: missing")
            continue
        with open(os.path.join(outputs, output), "rb") as f:
            if f.read() != expected_bytes[template]:
                problems.append(f"{output}: not the conversion of its input")
    extra = len(seen) - sum(1 for t in planned.values() if t is not None)
    if extra > 0:
        problems.append(f"{extra} outputs more than inputs converted")

    # "converted 198 of 201 files (202.4 kB) in 0.01 s; 3 replaced; 1 skipped; 2 failed"
    summary = re.search(r"^converted (\d+) of (\d+) files.*$", stderr, re.MULTILINE)
    if not summary:
        problems.append("no summary line")
    else:
        failed = re.search(r"; (\d+) failed", summary.group(0))
        counts = (int(summary.group(1)), int(summary.group(2)), int(failed.group(1)) if failed else 0)
        if counts != (statuses["converted"], len(planned), statuses["failed"]):
            problems.append(f"summary {summary.group(0)!r}; report {statuses['converted']} "
                            f"converted, {statuses['failed']} failed")
    return problems


def check_memory(samples):
    if len(samples) < 20:
        return []  # too short a run to see a trend
    end = samples[-1][0]
    early = max(kib for t, kib in samples if t <= end * 0.1)
    late = max(kib for t, kib in samples if t >= end * 0.5)
    if late > early * 1.10 + 8 * 1024:
        return [f"memory grew: {early / 1024:.1f} MiB at the start, {late / 1024:.1f} MiB later"]
    return []


if __name__ == "__main__":
    sys.exit(main())
