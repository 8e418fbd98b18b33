#!/usr/bin/env python3
"""Renders the HTML page of a document in headless Chromium and checks it
against the program's own text output and event trace: the page's rendered
text must read as the text output, the raised and lowered runs of the trace
must render as superscript and subscript, and in the paragraphs laid out on
the document's tab stops every point stands on the column the text output
gives it with --expand-tabs, so that the decimal points of a table of
figures line up.

usage: browser_test.py WORDMARC DOCUMENT
Exits 77 (skipped) when Chromium is missing or WORDMARC_BROWSER_TESTS=0; a
missing Chromium fails under WORDMARC_CI=1."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "support"))
from external_programs import chromium, chromium_missing, render_with_probe, run  # noqa: E402

TOLERANCE = 0.05  # of a column

# Collects what the browser rendered into an element the dump then carries.
PROBE = """<script>
(function () {
  const runs = (tag) => Array.from(document.querySelectorAll(tag)).map((e) => ({
    text: e.innerText, align: getComputedStyle(e).verticalAlign}));
  // The x of every point of the paragraphs laid out on tab stops, in
  // columns from the paragraph's text start.
  const gauge = document.createElement('span');
  gauge.textContent = '0'.repeat(100);
  document.querySelector('p').appendChild(gauge);
  const column = gauge.getBoundingClientRect().width / 100;
  gauge.remove();
  const laidOut = [];
  for (const p of document.querySelectorAll('p')) {
    if (!p.querySelector('.wm-tab-box')) continue;
    const left = p.getBoundingClientRect().left + parseFloat(getComputedStyle(p).paddingLeft);
    const points = [];
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    for (let node; (node = walker.nextNode());) {
      for (let i = node.data.indexOf('.'); i >= 0; i = node.data.indexOf('.', i + 1)) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        points.push((range.getBoundingClientRect().left - left) / column);
      }
    }
    laidOut.push({words: p.innerText.split(/\\s+/).filter(Boolean), points: points,
                  indent: parseFloat(getComputedStyle(p).marginLeft) / column});
  }
  const probe = {text: document.body.innerText, sup: runs('sup'), sub: runs('sub'),
                 laidOut: laidOut};
  const out = document.createElement('pre');
  out.id = 'wm-probe';
  out.textContent = JSON.stringify(probe);
  document.documentElement.appendChild(out);
})();
</script>
"""


def lines(text):
    """The non-empty lines of text, with white space runs as one space."""
    out = []
    for line in text.splitlines():
        line = " ".join(line.split())
        if line:
            out.append(line)
    return out


def traced_runs(trace, code):
    """The texts the trace emits while attribute code is open."""
    runs, current = [], None
    for line in trace.splitlines():
        call = json.loads(line)
        args = call.get("args", [])
        if call["call"] == "SOSetProperty" and args[:2] == [8, code]:
            if args[2] == 1:
                current = ""
            elif current is not None:
                runs.append(current)
                current = None
        elif call["call"] == "SOEmitChar" and current is not None:
            current += chr(args[0])
    return runs


def main():
    browser = chromium()
    if not browser:
        return chromium_missing()
    program, document = sys.argv[1], sys.argv[2]
    page = run([program, "html", document])
    text = run([program, "text", document])
    expanded = run([program, "text", "--expand-tabs", document]).splitlines()
    trace = run([program, "events", document])
    assert page.startswith("<!DOCTYPE html>"), page[:40]

    probe = render_with_probe(browser, page, PROBE)

    failures = []
    if lines(probe["text"]) != lines(text):
        failures.append("rendered text differs from the text output:\n"
                        f"  page: {lines(probe['text'])}\n  text: {lines(text)}")
    raised, lowered = traced_runs(trace, 10), traced_runs(trace, 11)
    if not raised or not lowered:
        failures.append(f"the document has no raised or no lowered run: {raised} {lowered}")
    for tag, align, expected in (("sup", "super", raised), ("sub", "sub", lowered)):
        got = [r["text"] for r in probe[tag]]
        if got != expected:
            failures.append(f"<{tag}> runs {got} are not the trace's {expected}")
        wrong = [r for r in probe[tag] if r["align"] != align]
        if wrong:
            failures.append(f"<{tag}> runs not rendered with vertical-align {align}: {wrong}")
    decimal_columns = set()
    for paragraph in probe["laidOut"]:
        line = next((l for l in expanded if l.split() == paragraph["words"]), None)
        if line is None:
            failures.append(f"no line of the text output reads {paragraph['words']}")
            continue
        columns = [i for i, c in enumerate(line) if c == "."]
        if len(columns) != len(paragraph["points"]):
            failures.append(f"{line!r}: {len(paragraph['points'])} points rendered")
            continue
        for column, x in zip(columns, paragraph["points"]):
            at = x + paragraph["indent"]
            if abs(at - column) > TOLERANCE:
                failures.append(f"{line!r}: the point at column {at:.2f}, not {column}")
        decimal_columns.update(m.start() + 1 for m in re.finditer(r"\d\.\d", line))
    if not probe["laidOut"]:
        failures.append("no paragraph is laid out on the document's tab stops")
    elif len(decimal_columns) != 1:
        failures.append(f"the decimal points stand in columns {sorted(decimal_columns)}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"ok: {len(lines(text))} lines, raised {raised}, lowered {lowered}, "
              f"{len(probe['laidOut'])} paragraphs on their tab stops, decimal points in "
              f"column {min(decimal_columns)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
