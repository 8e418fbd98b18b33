"""What the tests that drive outside programs (a browser, an office suite)
share: running a program, skipping visibly when one is missing, and
rendering a page in headless Chromium with a probe script."""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # ctest's SKIP_RETURN_CODE


def missing(program, package):
    """Skips, visibly, when a program the test needs is not installed; in CI,
    which installs it, its absence is a failure."""
    if os.environ.get("WORDMARC_CI") == "1":
        print(f"FAIL: {program} is not installed, and CI installs {package}")
        return 1
    print(f"skipped: {program} is not installed (apt-get install {package})")
    return SKIP


def run(args, **kwargs):
    """The program's standard output; exits with its error when it fails."""
    done = subprocess.run(args, capture_output=True, check=False, **kwargs)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.decode()}")
    return done.stdout.decode("utf-8")


def chromium():
    """Chromium's path, or None; WORDMARC_BROWSER_TESTS=0 counts as none."""
    if os.environ.get("WORDMARC_BROWSER_TESTS", "1") == "0":
        return None
    if os.path.exists("/usr/bin/chromium"):
        return "/usr/bin/chromium"
    return shutil.which("chromium")


def chromium_missing():
    """The exit status of a browser test that has no browser."""
    if os.environ.get("WORDMARC_BROWSER_TESTS", "1") == "0":
        print("skipped: WORDMARC_BROWSER_TESTS=0")
        return SKIP
    return missing("chromium", "chromium")


def render_with_probe(browser, page, probe, window=None):
    """Renders the page with the probe script before </body>; the probe puts
    its findings as JSON into <pre id="wm-probe">, which comes back parsed.
    window: (width, height) in pixels, else Chromium's own."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "page.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", probe + "</body>"))
        dom = run([browser, "--headless", "--no-sandbox", "--disable-gpu",
                   "--user-data-dir=" + os.path.join(work, "profile"),
                   *([f"--window-size={window[0]},{window[1]}"] if window else []),
                   "--dump-dom", "file://" + path])
    found = re.search(r'<pre id="wm-probe">(.*?)</pre>', dom, re.S)
    assert found, "the probe did not run:\n" + dom[-2000:]
    return json.loads(html.unescape(found.group(1)))
