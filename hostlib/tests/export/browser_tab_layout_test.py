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

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def missing(program, package):
    """Skips, visibly, when a program the test needs is not installed; in CI,
    which installs it, its absence is a failure."""
    if os.environ.get("WORDMARC_CI") == "1":
        print(f"FAIL: {program} is not installed, and CI installs {package}")
        return 1
    print(f"skipped: {program} is not installed (apt-get install {package})")
    return SKIP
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


def run(args):
    done = subprocess.run(args, capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout.decode("utf-8")


def main():
    if os.environ.get("WORDMARC_BROWSER_TESTS", "1") == "0":
        print("skipped: WORDMARC_BROWSER_TESTS=0")
        return SKIP
    browser = "/usr/bin/chromium" if os.path.exists("/usr/bin/chromium") else shutil.which("chromium")
    if not browser:
        return missing("chromium", "chromium")
    page = run([sys.argv[1]])
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "page.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", PROBE + "</body>"))
        dom = run([browser, "--headless", "--no-sandbox", "--disable-gpu",
                   "--user-data-dir=" + os.path.join(work, "profile"),
                   "--dump-dom", "file://" + path])
    found = re.search(r'<pre id="wm-probe">(.*?)</pre>', dom, re.S)
    assert found, "the probe did not run:\n" + dom[-2000:]
    probe = json.loads(html.unescape(found.group(1)))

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
