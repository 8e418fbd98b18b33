#!/usr/bin/env python3
"""The printed pages of `wordmarc pdf` and `wordmarc png`, read back with
Poppler and qpdf: every line's columns are those of `text --expand-tabs`,
the lines wrap at the document's margins, a page per page break, the face
embedded, the file sound, and the page image's ink within the margins.

usage: render_test.py WORDMARC MEMO.wm"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from external_programs import missing, run  # noqa: E402

COLUMN = 7.2
TOP = 56.69
A4 = (595.276, 841.89)

# Documents in the writer's source language, each with its line length.
SOURCES = {
    "figures": ("{format tabs 20 34 48; align . . .; margins 1 65}\n"
                "Item{dtab}Qty{dtab}Price{dtab}Amount\n"
                + "".join(f"Article number {n}{{dtab}}{n % 7 + 1}{{dtab}}{n * 1.25:.2f}"
                          f"{{dtab}}{n * 13.5:.2f}\n" for n in range(1, 40))
                + "An overrunning article{dtab}3{dtab}1.00{dtab}3.00\n", 64),
    "hanging": ("{format tabs 4; margins 1 41}\n"
                "1.{tab}{indent 4}A point whose text runs on well past the end of the line, so "
                "that its continuation lines stand under the text and not under the number.\n"
                "2.{tab}{indent 4}Short.\n", 40),
    "margins": ("{format tabs 8 16 24; margins 1 65}\n"
                "0123456789012345678901234567890123456789012345678901234567890123\n"
                "a{tab}b{tab}c{tab}d\n", 64),
    "narrow": ("{format margins 11 31}\n"
               "twenty columns fill this line and then some more words\n", 20),
    "long": ("{format margins 1 65}\n"
             + " ".join(f"word{i}" for i in range(300)) + "\n", 64),
    "pages": ("{format tabs 10}\nfirst{tab}page\n{page}\nsecond page\n{page}\nthird{tab}page\n", 64),
    "trailing": ("{format tabs 10}\nonly page\n{page}\n", 64),
    "overflow": ("{format spacing 1}\n" + "".join(f"line {i}\n" for i in range(130)), 64),
    "double": ("{format spacing 2}\n" + "".join(f"line {i}\n" for i in range(40)), 64),
    "attributes": ("{format tabs 8 16}\n"
                   "plain {on}italic{off} {flag 0x40 B}old {flag 0x20 U}nder {framed F}ramed\n"
                   "H{sub 2}O and x{sup 2}{tab}{region}a shaded region{br}\n", 64),
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def words(pdf):
    """The words pdftotext -bbox finds: (page, xMin, yMin, xMax, yMax, text)."""
    out = run(["pdftotext", "-bbox", pdf, "-"])
    found, page = [], 0
    for line in out.splitlines():
        if "<page " in line:
            page += 1
        m = re.search(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>',
                      line)
        if m:
            text = m.group(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
            text = text.replace("&quot;", '"').replace("&apos;", "'")
            found.append((page, *map(float, m.groups()[:4]), text))
    return found


def printed_lines(pdf, width):
    """pdftotext's layout of each page on the grid's pitch, from the line's
    left end: the page margin beside the line taken off."""
    left = round((A4[0] - width * COLUMN) / 2 / COLUMN)
    pages = run(["pdftotext", "-layout", "-fixed", str(COLUMN), pdf, "-"]).split("\f")
    result = []
    for page in pages[:-1]:
        lines = page.split("\n")
        while lines and not lines[-1].strip():
            lines.pop()
        check(all(not l[:left].strip() for l in lines), f"{pdf}: text left of the line: {lines}")
        result.append([l[left:].rstrip() for l in lines])
    return result


def bbox_check_margins(pdf, width):
    """Every word within the line: from the margin to the line's length."""
    left = (A4[0] - width * COLUMN) / 2
    for page, x0, y0, x1, y1, text in words(pdf):
        check(x0 >= left - 0.5 and x1 <= left + width * COLUMN + 0.5,
              f"{pdf}: '{text}' stands outside the margins ({x0:.1f}..{x1:.1f})")


def match_wrapped(name, want, got, width):
    """The text's lines against the printed ones: a line that fits is printed
    as it is; a longer one wraps into lines of at most width columns with its
    words, the continuation lines at an indent."""
    i = 0
    for w in want:
        if len(w) <= width:
            g = got[i] if i < len(got) else None
            check(g == w, f"{name} line {i + 1}:\n  pdf  '{g}'\n  text '{w}'")
            i += 1
            continue
        target, taken = w.split(), []
        first = i
        while i < len(got) and len(taken) < len(target):
            taken += got[i].split()
            check(len(got[i]) <= width, f"{name}: '{got[i]}' is longer than {width}")
            i += 1
        check(taken == target and i - first > 1, f"{name}: '{w}' wraps as {got[first:i]}")
    check(i == len(got), f"{name}: printed lines left over: {got[i:]}")
    return i


def text_lines(program, document):
    text = run([program, "text", "--expand-tabs", document])
    pages = [[line.rstrip() for line in page.split("\n")] for page in text.split("\f\n")]
    for page in pages:
        while page and page[-1] == "":
            page.pop()
    # A page break at the very end starts no page.
    while len(pages) > 1 and not pages[-1]:
        pages.pop()
    return pages


def png_size_and_ink(path):
    """Width, height and the box of the pixels that are not white."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    box = [width, height, -1, -1]
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(width):
            if min(row[x * channels:x * channels + 3]) < 200:
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        previous = row
    return width, height, box


def main():
    program, memo = sys.argv[1], sys.argv[2]
    for tool, package in (("pdftotext", "poppler-utils"), ("pdffonts", "poppler-utils"),
                          ("qpdf", "qpdf")):
        if shutil.which(tool) is None:
            return missing(tool, package)
    with tempfile.TemporaryDirectory() as work:
        documents = {"memo": (memo, 64)}
        for name, (source, width) in SOURCES.items():
            path = os.path.join(work, name + ".wms")
            with open(path, "w", encoding="utf-8") as f:
                f.write(source)
            run([program, "make", path, "-o", os.path.join(work, name + ".wm")])
            documents[name] = (os.path.join(work, name + ".wm"), width)
        for name, (document, width) in documents.items():
            pdf = os.path.join(work, name + ".pdf")
            run([program, "pdf", "--paper", "a4", document, "-o", pdf])
            check_file(pdf, name)
            expected = text_lines(program, document)
            printed = printed_lines(pdf, width)
            bbox_check_margins(pdf, width)
            if name == "double":
                # Two lines' pitch: pdftotext puts a blank line between them.
                expected = [[l for l in p if l] for p in expected]
                printed = [[l for l in p if l] for p in printed]
            if name in ("overflow", "double"):
                per_page = 30 if name == "double" else 60
                sizes = [len(p) for p in printed]
                check(sizes == [per_page] * (len(expected[0]) // per_page)
                      + [len(expected[0]) % per_page], f"{name}: {sizes} lines a page")
                check(sum(printed, []) == expected[0], f"{name}: the lines differ from the text")
                continue
            check(len(printed) == len(expected),
                  f"{name}: {len(printed)} pages, the text has {len(expected)} (page breaks + 1)")
            for page, (got, want) in enumerate(zip(printed, expected), 1):
                match_wrapped(f"{name} page {page}", want, got, width)
            if name == "hanging":
                lines = printed[0]
                check(lines[0].startswith("1.  A point") and lines[1].startswith("    that") is not None
                      and all(l.startswith("    ") and l[4] != " " for l in lines[1:-1]),
                      f"hanging: the continuation lines do not hang at column 4: {lines}")
        check_decimal_points(os.path.join(work, "memo.pdf"))
        check_images(program, memo, work)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


def check_file(pdf, name):
    qpdf = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    check(qpdf.returncode == 0, f"{name}: qpdf --check: {qpdf.stdout}{qpdf.stderr}")
    fonts = run(["pdffonts", pdf]).splitlines()[2:]
    check(fonts and all(f.split()[-5] == "yes" for f in fonts), f"{name}: fonts not embedded: {fonts}")
    check(all("DejaVuSansMono" in f for f in fonts), f"{name}: not DejaVu Sans Mono: {fonts}")
    info = run(["pdfinfo", pdf])
    check(f"Title:           {name}.wm" in info or name == "memo", f"{name}: no title: {info}")
    check("Creator:         wordmarc/" in info, f"{name}: no creator: {info}")


def check_decimal_points(pdf):
    """The memo's amounts: every decimal point at one x."""
    points = []
    for page, x0, y0, x1, y1, text in words(pdf):
        if re.fullmatch(r"[\d,]+\.\d\d", text):
            points.append(round(x0 + text.index(".") * (x1 - x0) / len(text), 2))
    check(len(points) == 6 and max(points) - min(points) < 0.1,
          f"memo: the decimal points stand at {points}")


def check_images(program, memo, work):
    png = os.path.join(work, "memo.png")
    run([program, "png", "--paper", "a4", "--width", "800", memo, "-o", png])
    width, height, (left, top, right, bottom) = png_size_and_ink(png)
    scale = 800 / A4[0]
    line_left = (A4[0] - 64 * COLUMN) / 2
    check((width, height) == (800, round(800 * A4[1] / A4[0])), f"memo.png is {width}x{height}")
    check(left >= line_left * scale - 1 and right <= (line_left + 64 * COLUMN) * scale + 1,
          f"memo.png: ink from x {left} to {right}, the line from {line_left * scale:.0f} to "
          f"{(line_left + 64 * COLUMN) * scale:.0f}")
    check(top >= (TOP - 2) * scale and bottom <= (A4[1] - TOP) * scale,
          f"memo.png: ink from y {top} to {bottom}")
    check(right - left > 300 and bottom - top > 300, "memo.png: hardly any ink")
    thumb = os.path.join(work, "thumb.png")
    run([program, "png", "--width", "128", "--page", "2", memo, "-o", thumb])
    width, height, box = png_size_and_ink(thumb)
    check(width == 128 and box[2] > box[0], f"thumbnail: {width}x{height}, ink {box}")
    past = subprocess.run([program, "png", "--page", "3", memo, "-o", os.path.join(work, "x.png")],
                          capture_output=True, text=True)
    check(past.returncode == 2 and "has 2 pages" in past.stderr and not os.path.exists(
        os.path.join(work, "x.png")), f"page 3 of 2: {past.returncode} {past.stderr}")


if __name__ == "__main__":
    sys.exit(main())
