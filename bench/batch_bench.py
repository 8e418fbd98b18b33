#!/usr/bin/env python3
"""convert_many against `wordmarc convert -j N` on the soak archive.

    build/python-venv/bin/python bench/batch_bench.py [--files 20000] [--workers 4] [--rounds 3]

Writes the archive of bench/soak.py (copies of generated documents, one in a
hundred a plain text file named .wm), then in each round converts it to
text with the program and with ``wordmarc.convert_many`` on a process pool
of as many workers, each into an empty folder, and prints the best wall
time of each and their ratio (the target: convert_many within 1.2 times).
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import wordmarc

sys.path.insert(0, str(Path(__file__).resolve().parent))
import soak  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=Path(__file__).resolve().parents[1] / "build")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    program = str(args.build / "bin" / "wordmarc")
    work = Path(tempfile.mkdtemp(prefix="wordmarc-batch-bench-"))
    try:
        inputs = work / "in"
        soak.write_tree(str(inputs), soak.make_documents(program, str(work)), args.files)
        times: dict[str, list[float]] = {"program": [], "convert_many": []}
        for _ in range(args.rounds):
            for name in times:
                out = work / "out"
                shutil.rmtree(out, ignore_errors=True)
                started = time.perf_counter()
                if name == "program":
                    subprocess.run([program, "convert", "-t", "text", "-j", str(args.workers), "-o", str(out),
                                    str(inputs)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
                else:
                    summary = wordmarc.convert_many(inputs, "text", out, workers=args.workers)
                times[name].append(time.perf_counter() - started)
        best = {name: min(values) for name, values in times.items()}
        print(f"{args.files} files, {args.workers} workers, best of {args.rounds}: "
              f"program {best['program']:.2f} s, convert_many {best['convert_many']:.2f} s "
              f"({summary.done} converted), ratio {best['convert_many'] / best['program']:.2f}")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
