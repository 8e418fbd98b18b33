#!/usr/bin/env python3
"""Renders the tab layout page in headless Chromium and measures where every
character lands: each one must stand on the column the text output gives it
(--expand-tabs), one column being the width of a character of the page's
monospace face.  Raised and lowered characters are smaller, so they, and the
characters they share a right-aligned piece with, are not measured; the
character aligned on after them is.

usage: browser_tab_layout_test.py TAB_LAYOUT_PAGE
Exits 77 (skipped) when Chromium is missing or WORDMARC_BROWSER_TESTS=0; a
missing Chromium fails under WORDMARC_CI=1."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "support"))
from external_programs import chromium, chromium_missing, render_with_probe, run  # noqa: E402

TOLERANCE = 0.05  # of a column

PROBE = """<script>
(function () {
  const gauge = document.createElement('span');
  gauge.textContent = '0'.repeat(100);
  document.querySelector('p').appendChild(gauge);
  const column = gauge.getBoundingClientRect().width / 100;
  gauge.remove();
  const rows = [];
  for (const p of document.querySelectorAll('p[data-expected]')) {
    const left = p.getBoundingClientRect().left;
    const chars = [];
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    for (let node; (node = walker.nextNode());) {
      // Smaller characters are narrower, so the columns of the others are
      // exact only outside right-aligned boxes that hold some.
      const box = node.parentElement.closest('.wm-tab-align');
      const small = node.parentElement.closest('sup, sub') !== null ||
                    (box !== null && box.querySelector('sup, sub') !== null);
      for (let i = 0; i < node.length; i++) {
        const c = node.data[i];
        if (/\\s/.test(c)) continue;
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        chars.push({c: c, small: small, x: (range.getBoundingClientRect().left - left) / column});
      }
    }
    rows.push({expected: p.dataset.expected, indent: Number(p.dataset.indent),
               chars: chars, words: p.innerText.split(/\\s+/).filter(Boolean)});
  }
  const out = document.createElement('pre');
  out.id = 'wm-probe';
  out.textContent = JSON.stringify({column: column, rows: rows});
  document.documentElement.appendChild(out);
})();
</script>
"""


def main():
    browser = chromium()
    if not browser:
        return chromium_missing()
    page = run([sys.argv[1]])
    probe = render_with_probe(browser, page, PROBE)

    failures = []
    for row in probe["rows"]:
        expected = row["expected"]
        if row["words"] != expected.split():
            failures.append(f"words {row['words']} are not the text output's {expected.split()}")
        columns = [i for i, c in enumerate(expected) if not c.isspace()]
        if len(columns) != len(row["chars"]):
            failures.append(f"{expected!r}: {len(row['chars'])} characters rendered")
            continue
        for column, char in zip(columns, row["chars"]):
            if char["small"]:
                continue
            at = char["x"] + row["indent"]
            if char["c"] != expected[column] or abs(at - column) > TOLERANCE:
                failures.append(f"{expected!r}: {char['c']!r} at column {at:.2f}, not {column}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"ok: {len(probe['rows'])} paragraphs on their columns "
              f"(a column is {probe['column']:.3f} px)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
