#!/usr/bin/env python3
"""The Python package against the program, on one generated document.

Measures, in rounds that time every variant one after another:

- ``wordmarc text DOC >/dev/null``, the program, process start included;
- ``wordmarc.open(DOC).text()``: target at most 1.05 times the program;
- iterating ``wordmarc.open(DOC).paragraphs()``: target at most 1.5 times;
  and the same asking each paragraph for its runs, which are made on
  demand: target at most 2.5 times;
- iterating ``wordmarc.open(DOC).events()``, every character its own event:
  target at most 3 seconds on the 64 MiB document;
- the host library's own pull loop in C (``print_paragraphs``), for scale;
- threads: four documents converted on four threads against one after
  another, which shows the GIL released while the module decodes.

Run it with an interpreter that has the package installed, for example the
test suite's (after ``bash scripts/test.sh``):

    build/python-venv/bin/python bench/python_bench.py [--size 64] [--rounds 5]
"""

from __future__ import annotations

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Callable, Dict, List, Mapping

import wordmarc

ROOT = Path(__file__).resolve().parents[1]
WORDS = "the of and to in is that for it as was with be by on not he this are or his from at which but have".split()


def prose_source(rng: random.Random, paragraphs: int) -> str:
    """Paragraphs of 300 to 800 bytes with tabs, attributes, raised and lowered
    text, number inserts, indents and regions, a page break every few dozen."""
    lines = ["{format tabs 10 20 30 44; align . . . .; spacing 1}"]
    for number in range(paragraphs):
        if number and number % rng.randint(20, 60) == 0:
            lines.append("{page}")
        parts: List[str] = []
        if rng.random() < 0.2:
            parts.append("{indent %d}" % rng.randint(1, 8))
        size = rng.randint(300, 800)
        length = 0
        while length < size:
            roll = rng.random()
            if roll < 0.04:
                piece = "{on}" + rng.choice(WORDS) + "{off}"
            elif roll < 0.06:
                piece = "{sup " + rng.choice("123") + "}"
            elif roll < 0.07:
                piece = "{sub " + rng.choice("123") + "}"
            elif roll < 0.08:
                piece = "{num %d}" % rng.randint(0, 9999)
            elif roll < 0.09:
                piece = "{tab}"
            elif roll < 0.095:
                piece = "{region}" + rng.choice(WORDS) + "{br}"
            else:
                piece = rng.choice(WORDS)
            parts.append(piece + " ")
            length += len(piece) + 1
        lines.append("".join(parts).rstrip())
    return "\n".join(lines) + "\n"


def make_document(program: Path, folder: Path, megabytes: int) -> Path:
    """A document of the size: the paragraphs of a generated one repeated after its format record."""

    def make(source: str, name: str) -> bytes:
        (folder / f"{name}.wms").write_text(source)
        subprocess.run([str(program), "make", str(folder / f"{name}.wms"), "-o", str(folder / f"{name}.wm")], check=True)
        return (folder / f"{name}.wm").read_bytes()

    rng = random.Random(1986)
    source = prose_source(rng, 2000)
    head = make(source.splitlines()[0] + "\n", "head")
    whole = make(source, "body")
    assert whole.startswith(head)
    body = whole[len(head) :]
    path = folder / f"prose-{megabytes}.wm"
    with path.open("wb") as out:
        out.write(head)
        for _ in range(megabytes * (1 << 20) // len(body) + 1):
            out.write(body)
    return path


def best_of(rounds: int, variants: Mapping[str, Callable[[], object]]) -> Dict[str, List[float]]:
    times: Dict[str, List[float]] = {name: [] for name in variants}
    for _ in range(rounds):
        for name, run in variants.items():
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    return times


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build", help="the CMake build tree (default: build/)")
    parser.add_argument("--size", type=int, default=64, help="the document's size in MiB (default 64)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-events", action="store_true", help="leave out events(), the slowest variant")
    args = parser.parse_args()
    program = args.build / "bin" / "wordmarc"
    pull_example = args.build / "bin" / "print_paragraphs"
    folder = Path(tempfile.mkdtemp(prefix="wordmarc-python-bench-"))
    try:
        document = make_document(program, folder, args.size)
        size = document.stat().st_size
        expected = subprocess.run([str(program), "text", str(document)], capture_output=True, check=True).stdout
        assert wordmarc.open(document).text().encode() == expected, "the package and the program disagree"
        count = runs = 0
        for paragraph in wordmarc.open(document).paragraphs():
            count += 1
            runs += len(paragraph.runs)
        events = sum(1 for _ in wordmarc.open(document).events())

        def program_text() -> None:
            subprocess.run([str(program), "text", str(document)], stdout=subprocess.DEVNULL, check=True)

        def package_text() -> None:
            wordmarc.open(document).text()

        def package_paragraphs() -> None:
            for _ in wordmarc.open(document).paragraphs():
                pass

        def package_paragraphs_and_runs() -> None:
            for paragraph in wordmarc.open(document).paragraphs():
                paragraph.runs

        def package_events() -> None:
            for _ in wordmarc.open(document).events():
                pass

        def pull_in_c() -> None:
            subprocess.run([str(pull_example), str(document)], stdout=subprocess.DEVNULL, check=True)

        variants = {
            "program text": program_text,
            "Document.text()": package_text,
            "paragraphs()": package_paragraphs,
            "paragraphs(), every run built": package_paragraphs_and_runs,
        }
        if not args.no_events:
            variants["events()"] = package_events
        if pull_example.exists():
            variants["C pull loop (print_paragraphs)"] = pull_in_c
        times = best_of(args.rounds, variants)

        # Four distinct quarter-size documents: one after another, then on four threads.
        quarters = []
        quarter = make_document(program, folder, max(1, args.size // 4))
        for number in range(4):
            copy = folder / f"quarter{number}.wm"
            shutil.copy(quarter, copy)
            quarters.append(copy)

        def sequential() -> None:
            for path in quarters:
                wordmarc.open(path).text()

        def threaded() -> None:
            with ThreadPoolExecutor(4) as pool:
                list(pool.map(lambda path: wordmarc.open(path).text(), quarters))

        thread_times = best_of(args.rounds, {"4 documents, one thread": sequential, "4 documents, 4 threads": threaded})
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    baseline = min(times["program text"])
    print(f"document: {size / (1 << 20):.1f} MiB, {count} paragraphs, {runs / count:.1f} runs each, {events} events; "
          f"best of {args.rounds} rounds; "
          f"{os.cpu_count()} processors; Python {sys.version.split()[0]}\n")
    print("| what | best s | MB/s | / program text |")
    print("|---|---:|---:|---:|")
    for name, measured in times.items():
        best = min(measured)
        print(f"| {name} | {best:.3f} | {size / best / 1e6:.0f} | {best / baseline:.2f} |")
    one, four = min(thread_times["4 documents, one thread"]), min(thread_times["4 documents, 4 threads"])
    print(f"| 4 documents of {size / 4 / (1 << 20):.0f} MiB, one thread | {one:.3f} | {size / one / 1e6:.0f} | |")
    print(f"| the same on 4 threads | {four:.3f} | {size / four / 1e6:.0f} | |")
    print()
    targets = [
        ("Document.text() <= 1.05 x program text", min(times["Document.text()"]) / baseline, 1.05),
        ("paragraphs() <= 1.5 x program text", min(times["paragraphs()"]) / baseline, 1.5),
        ("paragraphs(), every run built <= 2.5 x program text", min(times["paragraphs(), every run built"]) / baseline, 2.5),
        (f"events() <= 3 s ({events} events)", min(times["events()"]), 3.0),
    ]
    for label, ratio, limit in targets:
        print(f"- {label}: {ratio:.2f}: {'met' if ratio <= limit else 'NOT MET'}")
    # The best of each variant may come from different rounds; the ratio in
    # each round, between runs a moment apart, shows what the load did.
    for name in ("Document.text()", "paragraphs()", "paragraphs(), every run built"):
        spread = sorted(p / t for p, t in zip(times[name], times["program text"]))
        print(f"- {name} / program text in each round: {spread[0]:.2f} to {spread[-1]:.2f}, "
              f"median {statistics.median(spread):.2f}")
    print(f"- threads: 4 documents on 4 threads {one / four:.2f} times as fast as on one")
    return 0 if all(ratio <= limit for _, ratio, limit in targets) else 1


if __name__ == "__main__":
    sys.exit(main())
