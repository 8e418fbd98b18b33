#!/usr/bin/env python3
"""Renders the layout documents (layout_documents/*.wms, written with
`wordmarc make`) as a reader sees them and holds every line to the text
output's columns (`wordmarc text --expand-tabs`, the reference layout):

- ODT and DOCX through LibreOffice headless to PDF, read back with
  `pdftotext -bbox-layout`: each line that fits the document's line has
  every character on the text output's column; a longer paragraph wraps
  with no line wider than the document's margins, each line ending where
  the next word would not have fitted, its continuation lines on the
  paragraph's indent (the hanging indent where the document has one); lines
  stand at the pitch of the document's spacing (12 pt for single), a full
  page holding the lines that pitch gives; no last page is blank;
- the HTML page in headless Chromium, in an 800-pixel window: never wider
  than the window, each paragraph that fits the line on the text's columns.

usage: render_layout_test.py WORDMARC DOCUMENTS_DIR
Exits 77 (skipped) when LibreOffice, pdftotext or Chromium is missing, or
WORDMARC_OFFICE_TESTS=0; a missing program fails under WORDMARC_CI=1."""

import glob
import os
import re
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "support"))
from external_programs import (SKIP, chromium, chromium_missing, missing,  # noqa: E402
                               render_with_probe, run)

# The face's advance (1229/2048 em) at 12 points: one column on the page.
COLUMN_PT = 12 * 1229 / 2048
PAGE_MARGIN_PT = 1134 / 20  # the exporters' 2 cm around the text
PAGE_HEIGHT_PT = 16838 / 20
TOLERANCE = 0.35  # of a column
PITCH_TOLERANCE = 0.2  # points
# What a document's text does not say: where continuation lines start.
HANGING = {"hanging": 4}
WINDOW = (800, 600)


def format_of(source):
    """The margins (left, right columns counted from 1) and spacing (lines)
    of the source's first format record."""
    clause = re.search(r"\{format ([^}]*)\}", source).group(1)
    margins = re.search(r"margins (\d+) (\d+)", clause)
    spacing = re.search(r"spacing (\d+)", clause)
    left, right = (int(margins.group(1)), int(margins.group(2))) if margins else (1, 65)
    return left, right, int(spacing.group(1)) if spacing else 1


def expected_chars(line):
    """(character, column) of each character but spaces of a text line."""
    return [(c, i) for i, c in enumerate(line) if c != " "]


def pdf_pages(pdf, left_pt):
    """Per page, its lines: each a list of (character, column), the line's
    baseline and where it ends (a column), from pdftotext's word boxes, a
    word's width shared evenly by its characters.  Words whose bottoms lie
    within a few points of each other stand on one line (raised and lowered
    ones included)."""
    tree = ET.fromstring(re.sub(r'\sxmlns="[^"]+"', "", run(["pdftotext", "-bbox", pdf, "-"]),
                                count=1))
    pages = []
    for page in tree.iter("page"):
        # (yMin, xMin, xMax, text, yMax, height), from the top: a word whose
        # box lies half or more within the line's stands on that line, as
        # raised and lowered ones do; the boxes of two lines (taller than
        # the pitch) share less.
        words = sorted((float(w.get("yMin")), float(w.get("xMin")), float(w.get("xMax")),
                        w.text or "", float(w.get("yMax")),
                        float(w.get("yMax")) - float(w.get("yMin"))) for w in page.iter("word"))
        rows = []
        for word in words:
            if rows and min(word[4], rows[-1][1]) - max(word[0], rows[-1][0]) > word[5] / 2:
                rows[-1][2].append(word)
                rows[-1][0] = min(rows[-1][0], word[0])
                rows[-1][1] = max(rows[-1][1], word[4])
            else:
                rows.append([word[0], word[4], [word]])
        rows = [row for _, _, row in rows]
        lines = []
        for row in rows:
            # The line's baseline: the bottom of its tallest word, not of a
            # raised or lowered one.
            baseline = max(row, key=lambda w: w[5])[4]
            row.sort(key=lambda w: w[1])
            chars = []
            for _, x0, x1, text, _, _ in row:
                step = (x1 - x0) / max(len(text), 1)
                for i, c in enumerate(text):
                    chars.append((c, (x0 + i * step - left_pt) / COLUMN_PT))
            lines.append((chars, baseline, (max(w[2] for w in row) - left_pt) / COLUMN_PT))
        pages.append(lines)
    return pages


def columns_differ(got, want):
    """A description of the first difference of two character lists, or None."""
    if [c for c, _ in got] != [c for c, _ in want]:
        return f"characters {''.join(c for c, _ in got)!r} for {''.join(c for c, _ in want)!r}"
    for (c, at), (_, column) in zip(got, want):
        if abs(at - column) > TOLERANCE:
            return f"{c!r} at column {at:.2f}, not {column}"
    return None


def after_tab(raw):
    """Per character of a line of `wordmarc text` (tabs kept), but spaces
    and tabs: whether a tab stands before it."""
    flags, tab = [], False
    for c in raw:
        if c == "\t":
            tab = True
        elif c != " ":
            flags.append(tab)
            tab = False
    return flags


def check_pdf(name, fmt, pdf, text_lines, raw_lines, source):
    left, right, spacing = format_of(source)
    columns = right - left
    failures = []
    # The document's left margin adds to the page's.
    pages = pdf_pages(pdf, PAGE_MARGIN_PT + (left - 1) * 144 / 20)
    fail = failures.append
    if not pages or not pages[-1]:
        fail(f"{name} {fmt}: the last page is blank ({len(pages)} pages)")
    flat = [line for page in pages for line in page]
    at = 0
    checked = wrapped = 0
    for line, raw in zip(text_lines, raw_lines):
        line = line.replace("\f", "")
        tabbed = after_tab(raw)
        want = expected_chars(line)
        if not want:
            continue
        if len(line.rstrip()) <= columns:
            if at >= len(flat):
                fail(f"{name} {fmt}: no line for {line!r}")
                break
            problem = columns_differ(flat[at][0], want)
            if problem:
                fail(f"{name} {fmt}: {line.rstrip()!r}: {problem}")
            at += 1
            checked += 1
            continue
        # A paragraph longer than the line wraps: its lines hold its
        # characters, none past the margin, each ending where the next word
        # would not have fitted, the continuation lines on the indent.
        indent = HANGING.get(name, len(line) - len(line.lstrip(" ")))
        got = []
        first = True
        broke_at_space = False
        while at < len(flat) and len(got) < len(want):
            chars, _, end = flat[at]
            if end > columns + TOLERANCE:
                fail(f"{name} {fmt}: a line ends on column {end:.2f}, past the margin {columns}")
            if not first and broke_at_space and abs(chars[0][1] - indent) > TOLERANCE:
                fail(f"{name} {fmt}: a continuation line starts on column {chars[0][1]:.2f}, "
                     f"not on the indent {indent}")
            got.extend(chars)
            # Where the line broke at a space, as a word wraps (not at a tab
            # whose stop lies past the margin), the next word had no room.
            at_space = (len(got) < len(want) and not tabbed[len(got)] and
                        want[len(got)][1] - want[len(got) - 1][1] == 2)
            if at_space:
                next_word = re.match(r"\S+", line[want[len(got)][1]:]).group(0)
                if end + 1 + len(next_word) <= columns + TOLERANCE:
                    fail(f"{name} {fmt}: the line ending on column {end:.2f} had room for "
                         f"{next_word!r} within {columns} columns")
            broke_at_space = at_space
            first = False
            at += 1
        if [c for c, _ in got] != [c for c, _ in want]:
            fail(f"{name} {fmt}: the wrapped paragraph's characters differ: "
                 f"{''.join(c for c, _ in got)!r}")
        wrapped += 1
    # The pitch: every gap between two lines of a page a whole number of the
    # document's lines; a full page holds the lines that pitch gives.
    pitch = 12.0 * spacing
    for number, page in enumerate(pages, 1):
        for (_, y0, _), (_, y1, _) in zip(page, page[1:]):
            gaps = (y1 - y0) / pitch
            if abs(gaps - round(gaps)) * pitch > PITCH_TOLERANCE or round(gaps) < 1:
                fail(f"{name} {fmt}: page {number}: lines {y1 - y0:.2f} pt apart, "
                     f"not a multiple of {pitch} pt")
                break
    full = int((PAGE_HEIGHT_PT - 2 * PAGE_MARGIN_PT) // pitch)
    if len(pages) > 1 and name == "figures" and len(pages[0]) != full:
        fail(f"{name} {fmt}: the first page holds {len(pages[0])} lines, not {full}")
    if not failures:
        print(f"ok: {name} {fmt}: {checked} lines on their columns, {wrapped} paragraphs wrapped "
              f"within {columns} columns, {len(pages)} pages, pitch {pitch:g} pt"
              + (f", {len(pages[0])} lines on a full page" if len(pages) > 1 else ""))
    return failures


PROBE = """<script>
(function () {
  const page = document.querySelector('.wm-page');
  const gauge = document.createElement('span');
  gauge.textContent = '0'.repeat(10);
  page.appendChild(gauge);
  const column = gauge.getBoundingClientRect().width / 10;
  gauge.remove();
  const rows = [];
  for (const p of document.querySelectorAll('p')) {
    const left = p.getBoundingClientRect().left;
    const chars = [];
    let lines = 1, last = -1;
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; ++i) {
        const c = node.data[i];
        if (c === ' ' || c === '\\t' || c === '\\n') continue;
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        const at = (box.left - left) / column;
        if (at < last) ++lines;  // wrapped
        last = at;
        chars.push([c, at]);
      }
    }
    rows.push({chars: chars, lines: lines});
  }
  const out = document.createElement('pre');
  out.id = 'wm-probe';
  out.textContent = JSON.stringify({
    column: column, rows: rows, scrollWidth: document.documentElement.scrollWidth,
    innerWidth: window.innerWidth});
  document.documentElement.appendChild(out);
})();
</script>
"""


def check_html(name, browser, page, text_lines, source):
    left, right, _ = format_of(source)
    columns = right - left
    probe = render_with_probe(browser, page, PROBE, window=WINDOW)
    failures = []
    if probe["scrollWidth"] > probe["innerWidth"]:
        failures.append(f"{name} html: the page is {probe['scrollWidth']} px wide in a "
                        f"{probe['innerWidth']} px window")
    # One paragraph a line of the text output; a line that is only a page
    # break is the page's rule, no paragraph.
    lines = [line.replace("\f", "") for line in text_lines if line != "\f"]
    if len(lines) != len(probe["rows"]):
        failures.append(f"{name} html: {len(probe['rows'])} paragraphs for {len(lines)} lines")
    checked = 0
    for line, row in zip(lines, probe["rows"]):
        want = expected_chars(line)
        if not want or len(line.rstrip()) > columns:
            continue
        problem = columns_differ([tuple(c) for c in row["chars"]], want)
        if problem:
            failures.append(f"{name} html: {line.rstrip()!r}: {problem}")
        elif row["lines"] != 1:
            failures.append(f"{name} html: {line.rstrip()!r} takes {row['lines']} lines")
        checked += 1
    if not failures:
        print(f"ok: {name} html: {checked} paragraphs on their columns, the page "
              f"{probe['scrollWidth']} px wide in a {probe['innerWidth']} px window")
    return failures


def main():
    if os.environ.get("WORDMARC_OFFICE_TESTS", "1") == "0":
        print("skipped: WORDMARC_OFFICE_TESTS=0")
        return SKIP
    for program, package in (("soffice", "libreoffice-writer-nogui"),
                             ("pdftotext", "poppler-utils")):
        if not shutil.which(program):
            return missing(program, package)
    if not glob.glob("/usr/share/fonts/truetype/liberation*/LiberationMono-Regular.ttf"):
        return missing("the Liberation Mono face", "fonts-liberation")
    browser = chromium()
    if not browser:
        return chromium_missing()
    wordmarc, documents = sys.argv[1:3]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work)  # LibreOffice's profile goes here
        made = {}
        for source_path in sorted(glob.glob(os.path.join(documents, "*.wms"))):
            name = os.path.splitext(os.path.basename(source_path))[0]
            with open(source_path, encoding="utf-8") as f:
                source = f.read()
            document = os.path.join(work, name + ".wm")
            run([wordmarc, "make", source_path, "-o", document])
            text_lines = run([wordmarc, "text", "--expand-tabs", document]).split("\n")[:-1]
            raw_lines = run([wordmarc, "text", document]).split("\n")[:-1]
            made[name] = (source, text_lines, raw_lines)
            for fmt in ("odt", "docx"):
                run([wordmarc, fmt, document, "-o", os.path.join(work, f"{name}_{fmt}.{fmt}")])
            failures += check_html(name, browser, run([wordmarc, "html", document]), text_lines,
                                   source)
        exported = sorted(glob.glob(os.path.join(work, "*_odt.odt")) +
                          glob.glob(os.path.join(work, "*_docx.docx")))
        run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", work, *exported],
            env=env, timeout=240)
        for name, (source, text_lines, raw_lines) in made.items():
            for fmt in ("odt", "docx"):
                failures += check_pdf(name, fmt, os.path.join(work, f"{name}_{fmt}.pdf"),
                                      text_lines, raw_lines, source)
    if not made:
        failures.append(f"no documents in {documents}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
