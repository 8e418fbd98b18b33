#!/usr/bin/python3
"""Every throughput figure of the project with its target, in one run.

    /usr/bin/python3 bench/figures.py [BUILD_DIR] [--rounds N] [--quick]

BUILD_DIR (default build/) is a tree configured with the benchmarks, as the
default preset is (``cmake --preset default && cmake --build --preset
default``).  The figures come from the benchmarks that measure them, run one
after another on the documents they always use, and are printed as one
table beside their targets:

- the converters against iconv and convert's threads: wordmarc_converter_bench
  (64 MiB of prose, 16 MiB of tables, 64 documents of 1 MiB);
- ODT and DOCX against text: export_bench on 64 MiB of prose, read from memory;
- PDF against text: the memo repeated to 64 MB, as bench/render.sh makes it;
- the Python package against the program: bench/python_bench.py on its
  64 MiB document, with the interpreter of build/python-venv (made by
  scripts/test.sh or ctest);
- the module against the interface floor: wordmarc_bench (prose, 4 and 64
  MiB, one chunk, 64 KiB), and instructions under callgrind (bench/callgrind.sh).

A figure that cannot be measured here prints why in place of a number.
The exit status is 3 when a measured figure misses its target.  Timings on
a shared machine move by a tenth or so; the ratios are of runs made side by
side.  ``--quick`` takes 16 MiB documents and fewer rounds (the figures are
then not those of the targets)."""

from __future__ import annotations

import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, List, Optional

ROOT = Path(__file__).resolve().parents[1]


class Row:
    def __init__(self, figure: str, target: str, limit: Optional[float], higher_is_better: bool = False):
        self.figure, self.target, self.limit = figure, target, limit
        self.higher_is_better = higher_is_better
        self.value: Optional[float] = None
        self.shown = ""
        self.detail = ""

    def measured(self, value: float, detail: str = "", shown: str = "") -> None:
        self.value, self.detail = value, detail
        self.shown = shown or f"{value:.2f}"

    def missing(self, why: str) -> None:
        self.value, self.shown, self.detail = None, "—", why

    def verdict(self) -> str:
        if self.value is None or self.limit is None:
            return "not measured" if self.value is None else ""
        met = self.value >= self.limit if self.higher_is_better else self.value <= self.limit
        return "met" if met else "MISSED"


def run(command: List[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def table_cells(line: str) -> List[str]:
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def converters(build: Path, rounds: int, quick: bool, rows: dict) -> None:
    bench = build / "bin" / "wordmarc_converter_bench"
    wanted = ["text", "tabs", "html", "convert"]
    if not bench.exists():
        for key in wanted:
            rows[key].missing(f"{bench} not built")
        return
    if shutil.which("iconv") is None:
        for key in ["text", "tabs", "html"]:
            rows[key].missing("iconv is not installed")
    args = [str(bench), "--figures", ",".join(wanted), "--rounds", str(rounds)] + (["--quick"] if quick else [])
    result = run(args)
    found = {}
    for line in result.stdout.splitlines():
        if not line.startswith("| `") and not line.startswith("| the same"):
            continue
        cells = table_cells(line)
        what, ratio, detail = cells[0], cells[2], cells[3]
        if what.startswith("`wordmarc text --expand-tabs`"):
            found["tabs"] = (ratio, detail)
        elif what.startswith("`wordmarc text`"):
            found["text"] = (ratio, detail)
        elif what.startswith("`wordmarc html`"):
            found["html"] = (ratio, detail)
        elif what.startswith("`convert -t text -j 8`"):
            found["convert"] = (ratio, detail)
        elif what.startswith("the same documents, 8 programs"):
            found["programs"] = (ratio, detail)
    for key in wanted:
        if rows[key].value is None and rows[key].detail:
            continue
        if key in found:
            detail = found[key][1]
            if key == "convert" and "programs" in found:
                detail += f"; eight separate programs {found['programs'][0]} (what the machine gives)"
            rows[key].measured(float(found[key][0]), detail)
        elif key == "convert" and "left out" in result.stdout:
            rows[key].missing("fewer than 8 processors")
        else:
            rows[key].missing(f"wordmarc_converter_bench printed no figure (status {result.returncode}: "
                              f"{result.stderr.strip()[-200:]})")


def exports(build: Path, mib: int, rows: dict) -> None:
    bench = build / "bin" / "export_bench"
    if not bench.exists():
        for key in ["odt", "docx"]:
            rows[key].missing(f"{bench} not built")
        return
    # The best of two runs of each format, the text beside it in each.
    best: dict = {}
    for _ in range(2):
        result = run([str(bench), str(mib)])
        for line in result.stdout.splitlines():
            match = re.match(r"prose\s+(\w+)\s+\S+ MiB\s+([\d.]+) s", line)
            if match:
                name, seconds = match.group(1), float(match.group(2))
                best[name] = min(best.get(name, seconds), seconds)
    if "text" not in best:
        for key in ["odt", "docx"]:
            rows[key].missing(f"export_bench printed no figure: {result.stderr.strip()[-200:]}")
        return
    for key in ["odt", "docx"]:
        if key in best:
            rows[key].measured(best[key] / best["text"], f"{best[key]:.2f} s against {best['text']:.2f} s (wall, "
                               f"{mib} MiB prose from memory, best of 2)")
        else:
            rows[key].missing("export_bench printed no figure for it")


def child_seconds(command: List[str]) -> float:
    """Wall time of a child process whose output goes to a file."""
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def pdf(build: Path, megabytes: int, rounds: int, rows: dict) -> None:
    program = build / "bin" / "wordmarc"
    if not program.exists():
        rows["pdf"].missing(f"{program} not built")
        return
    help_text = run([str(program), "--help"]).stdout + run([str(program), "help"]).stdout
    if " pdf " not in help_text and "pdf FILE" not in help_text:
        rows["pdf"].missing("this build of wordmarc has no pdf command")
        return
    work = Path(tempfile.mkdtemp(prefix="wordmarc-figures-"))
    try:
        # The memo's body repeated to the size after its format record, as bench/render.sh does.
        memo = (ROOT / "samples" / "memo.wms").read_text(encoding="latin-1").splitlines()
        head = [line for line in memo if line.startswith("{format")]
        body = "\n".join(line for line in memo if not line.startswith("{#") and not line.startswith("{format"))
        copies = megabytes * (1 << 20) // len(body) + 1
        (work / "big.wms").write_text("\n".join(head) + "\n" + ((body + "\n") * copies), encoding="latin-1")
        document = work / "big.wm"
        made = run([str(program), "make", str(work / "big.wms"), "-o", str(document)])
        if made.returncode != 0:
            rows["pdf"].missing(f"wordmarc make failed: {made.stderr.strip()[-200:]}")
            return
        text_times, pdf_times = [], []
        for _ in range(rounds):
            text_times.append(child_seconds([str(program), "text", str(document), "-o", str(work / "out.txt")]))
            pdf_times.append(child_seconds([str(program), "pdf", str(document), "-o", str(work / "out.pdf")]))
        size = document.stat().st_size / (1 << 20)
        rows["pdf"].measured(min(pdf_times) / min(text_times),
                             f"{min(pdf_times):.2f} s against {min(text_times):.2f} s (wall, the memo repeated to "
                             f"{size:.0f} MiB, best of {rounds})")
    except subprocess.CalledProcessError as error:
        rows["pdf"].missing(f"a run failed: {error}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def python_figures(build: Path, megabytes: int, rounds: int, rows: dict) -> None:
    keys = ["py_text", "py_paragraphs", "py_runs", "py_events"]
    interpreter = build / "python-venv" / "bin" / "python"
    if not interpreter.exists():
        for key in keys:
            rows[key].missing(f"no {interpreter}: bash scripts/test.sh (or ctest) installs the package there")
        return
    result = run([str(interpreter), str(ROOT / "bench" / "python_bench.py"), "--build", str(build),
                  "--size", str(megabytes), "--rounds", str(rounds)])
    best = {}
    for line in result.stdout.splitlines():
        if line.startswith("| ") and not line.startswith("| what"):
            cells = table_cells(line)
            if len(cells) == 4 and re.match(r"[\d.]+$", cells[1]):
                best[cells[0]] = (float(cells[1]), cells[3])
    if "program text" not in best:
        for key in keys:
            rows[key].missing(f"python_bench.py printed no figure (status {result.returncode}: "
                              f"{result.stderr.strip()[-200:]})")
        return
    program = best["program text"][0]
    for key, name in [("py_text", "Document.text()"), ("py_paragraphs", "paragraphs()"),
                      ("py_runs", "paragraphs(), every run built")]:
        if name in best:
            rows[key].measured(best[name][0] / program, f"{best[name][0]:.2f} s against {program:.2f} s (wall)")
        else:
            rows[key].missing("python_bench.py printed no figure for it")
    if "events()" in best:
        rows["py_events"].measured(best["events()"][0], f"{megabytes} MiB", shown=f"{best['events()'][0]:.2f} s")
    else:
        rows["py_events"].missing("python_bench.py printed no figure for it")


def module(build: Path, quick: bool, rows: dict) -> None:
    bench = build / "bin" / "wordmarc_bench"
    if not bench.exists():
        rows["module_time"].missing(f"{bench} not built")
        rows["module_instructions"].missing(f"{bench} not built")
        return
    sizes = "4,16" if quick else "4,64"
    result = run([str(bench), "--kinds", "prose", "--sizes", sizes, "--buffers", "64", "--no-compare"])
    ratios = []
    for line in result.stdout.splitlines():
        cells = table_cells(line)
        if len(cells) == 15 and cells[0] == "prose" and cells[3] == "one chunk":
            ratios.append((cells[1], float(cells[9]), float(cells[7])))
    if ratios:
        worst = max(ratio for _, ratio, _ in ratios)
        rows["module_time"].measured(worst, "; ".join(f"{size} {ratio:.2f} (floor in the library {lib:.2f})"
                                                      for size, ratio, lib in ratios))
    else:
        rows["module_time"].missing(f"wordmarc_bench printed no figure: {result.stderr.strip()[-200:]}")
    if shutil.which("valgrind") is None:
        rows["module_instructions"].missing("valgrind is not installed")
        return
    counted = run(["bash", str(ROOT / "bench" / "callgrind.sh"), str(build)])
    match = re.search(r"the floor's <= [\d.]+: ([\d.]+) \(([\d.]+) against ([\d.]+)\)", counted.stdout)
    if match:
        rows["module_instructions"].measured(float(match.group(1)), f"{match.group(2)} against {match.group(3)} "
                                             "instructions a byte, prose 4 MiB, one chunk, 64 KiB")
    else:
        rows["module_instructions"].missing(f"callgrind.sh printed no figure: {counted.stderr.strip()[-200:]}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", type=Path, default=ROOT / "build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="16 MiB documents, fewer rounds")
    args = parser.parse_args()
    build = args.build.resolve()
    rounds = 1 if args.quick else args.rounds
    megabytes = 16 if args.quick else 64

    rows = {
        "text": Row(f"`text`, {megabytes} MiB prose, CPU / `iconv` of its output", "≤ 1.5", 1.5),
        "tabs": Row("`text --expand-tabs`, 16 MiB tables / `iconv`", "≤ 2.0", 2.0),
        "html": Row(f"`html`, {megabytes} MiB prose / `iconv`", "≤ 1.5", 1.5),
        "odt": Row(f"ODT / `text`, {megabytes} MiB prose", "≤ 2", 2.0),
        "docx": Row("DOCX / `text`", "≤ 2", 2.0),
        "pdf": Row(f"PDF / `text`, {megabytes} MB", "≤ 5", 5.0),
        "py_text": Row(f"Python `Document.text()` / `wordmarc text`, {megabytes} MB", "≤ 1.05", 1.05),
        "py_paragraphs": Row("Python iterating `paragraphs()` / `wordmarc text`", "≤ 1.5", 1.5),
        "py_runs": Row("Python `paragraphs()` with every run built / `wordmarc text`", "≤ 2.5", 2.5),
        "py_events": Row(f"Python `events()` on {megabytes} MB", f"≤ {3.0 * megabytes / 64:g} s",
                         3.0 * megabytes / 64),
        "module_time": Row("module, one chunk, time / the interface floor in the executable", "≤ 1.6", 1.6),
        "module_instructions": Row("module instructions per byte / the floor's", "≤ 1.35", 1.35),
        "convert": Row("`convert -j 8` / `-j 1`, 64 × 1 MB", "≥ 7 on a quiet machine", 7.0, higher_is_better=True),
    }
    steps: List[Callable[[], None]] = [
        lambda: converters(build, args.rounds if not args.quick else 1, args.quick, rows),
        lambda: exports(build, megabytes, rows),
        lambda: pdf(build, megabytes, rounds, rows),
        lambda: python_figures(build, megabytes, rounds, rows),
        lambda: module(build, args.quick, rows),
    ]
    load = os.getloadavg()[0]
    started = time.perf_counter()
    for step in steps:
        step()
        print(".", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"{build}: {os.cpu_count()} processors, load average {load:.1f} at the start, "
          f"{time.perf_counter() - started:.0f} s in all ({used.ru_utime + used.ru_stime:.0f} s of CPU)\n")
    print("| figure | measured | target | | how |")
    print("|---|---:|---|---|---|")
    for row in rows.values():
        print(f"| {row.figure} | {row.shown} | {row.target} | {row.verdict()} | {row.detail} |")
    return 3 if any(row.verdict() == "MISSED" for row in rows.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
