#!/usr/bin/env python3
"""Opens the documents `wordmarc odt` and `wordmarc docx` make of a WordMARC
document in LibreOffice (headless) and pandoc: LibreOffice's text of each
must have the words of `wordmarc text`, its PDF must put the decimal points
of the document's table of figures in one column (in the words' boxes and in
`pdftotext -layout`), and pandoc must read each with the same words.

usage: office_test.py WORDMARC DOCUMENT
Exits 77 (skipped) when LibreOffice, pandoc or pdftotext is missing, or
WORDMARC_OFFICE_TESTS=0; a missing program fails under WORDMARC_CI=1."""

import json
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "support"))
from external_programs import SKIP, missing, run  # noqa: E402

# How far apart, in points, decimal points may stand and still be one column.
TOLERANCE = 0.5


def pandoc_words(path):
    """The words pandoc reads, raised and lowered text joined to its word."""
    pieces = []

    def walk(node):
        if isinstance(node, dict):
            kind = node.get("t")
            if kind == "Str":
                pieces.append(node["c"])
            elif kind in ("Space", "SoftBreak", "LineBreak"):
                pieces.append(" ")
            elif kind in ("Para", "Plain", "Header"):
                walk(node.get("c"))
                pieces.append(" ")
            else:
                walk(node.get("c"))
        elif isinstance(node, list):
            for item in node:
                walk(item)

    walk(json.loads(run(["pandoc", "-t", "json", path]))["blocks"])
    return "".join(pieces).split()


def decimal_columns(pdf):
    """The x positions of the decimal points of the words that are numbers
    with a fraction, from pdftotext's word boxes."""
    boxes = run(["pdftotext", "-bbox", pdf, "-"])
    points = []
    for x_min, x_max, word in re.findall(
            r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', boxes):
        if re.fullmatch(r"[\d,]*\d\.\d+", word):
            width = (float(x_max) - float(x_min)) / len(word)
            points.append((word, float(x_min) + width * word.index(".")))
    return points


def layout_decimal_columns(pdf):
    """The columns of the decimal points of the numbers that end the lines of
    pdftotext's layout."""
    columns = []
    for line in run(["pdftotext", "-layout", pdf, "-"]).splitlines():
        found = re.search(r"\d(\.)\d+$", line)
        if found:
            columns.append(found.start(1))
    return columns


def main():
    if os.environ.get("WORDMARC_OFFICE_TESTS", "1") == "0":
        print("skipped: WORDMARC_OFFICE_TESTS=0")
        return SKIP
    for program, package in (("soffice", "libreoffice-writer-nogui"), ("pandoc", "pandoc"),
                             ("pdftotext", "poppler-utils")):
        if not shutil.which(program):
            return missing(program, package)
    wordmarc, document = sys.argv[1:3]
    text_words = run([wordmarc, "text", document]).split()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work)  # LibreOffice's profile goes here
        paths = {}
        for fmt in ("odt", "docx"):
            paths[fmt] = os.path.join(work, f"from_{fmt}.{fmt}")
            run([wordmarc, fmt, document, "-o", paths[fmt]])
        for target in ("txt:Text", "pdf"):
            run(["soffice", "--headless", "--convert-to", target, "--outdir", work,
                 *paths.values()], env=env, timeout=180)
        for fmt, path in paths.items():
            with open(os.path.join(work, f"from_{fmt}.txt"), encoding="utf-8-sig") as f:
                office_words = f.read().split()
            if office_words != text_words:
                failures.append(f"{fmt}: LibreOffice's words differ from the text output's:\n"
                                f"  {office_words}\n  {text_words}")
            pdf = os.path.join(work, f"from_{fmt}.pdf")
            points = decimal_columns(pdf)
            xs = [x for _, x in points]
            if len(points) < 2 or max(xs) - min(xs) > TOLERANCE:
                failures.append(f"{fmt}: decimal points not in one column: {points}")
            columns = layout_decimal_columns(pdf)
            if len(columns) != len(points) or len(set(columns)) != 1:
                failures.append(f"{fmt}: pdftotext -layout puts the decimal points in columns "
                                f"{columns}")
            words = pandoc_words(path)
            if words != text_words:
                failures.append(f"{fmt}: pandoc's words differ:\n  {words}\n  {text_words}")
            if not failures:
                print(f"ok: {fmt}: {len(text_words)} words; {len(points)} decimal points at "
                      f"x={min(xs):.1f}..{max(xs):.1f} pt, layout column {columns[0]}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
