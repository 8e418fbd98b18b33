#!/usr/bin/env python3
"""Validates what `wordmarc odt` makes with jing against the OpenDocument 1.3
schema (the compact-syntax copy Debian ships with Emacs): content.xml,
styles.xml and meta.xml against the 1.3 schema itself.  Debian ships no 1.3
manifest schema, so the manifest is checked against the 1.2 one, its version
(1.3, as the document's) read as 1.2: its structure, not its version number.

usage: odf_schema_test.py WORDMARC SOURCE.wms...
Exits 77 (skipped) when jing or the schema is missing; fails under
WORDMARC_CI=1, which installs both."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "support"))
from external_programs import missing  # noqa: E402


def schema(name):
    found = sorted(glob.glob(f"/usr/share/emacs/*/etc/schema/{name}"))
    return found[-1] if found else None


def jing(schema_path, document):
    """jing's complaints about document, or '' when it is valid.  -i: the
    schema's ID types are for DTD compatibility, which jing would hold the
    schema itself to."""
    done = subprocess.run(["jing", "-i", "-c", schema_path, document], capture_output=True,
                          text=True, check=False)
    lines = [line for line in (done.stdout + done.stderr).splitlines()
             if not line.startswith("[warning]")]
    return "\n".join(lines) if done.returncode != 0 else ""


def main():
    if not shutil.which("jing"):
        return missing("jing", "jing")
    odf, manifest = (schema("OpenDocument-schema-v1.3.rnc"),
                     schema("od-manifest-schema-v1.2-os.rnc"))
    if not odf or not manifest:
        return missing("the OpenDocument schema", "emacs-common")
    wordmarc, sources = sys.argv[1], sys.argv[2:]
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        for source in sources:
            name = os.path.splitext(os.path.basename(source))[0]
            document, odt = os.path.join(work, name + ".wm"), os.path.join(work, name + ".odt")
            subprocess.run([wordmarc, "make", source, "-o", document], check=True)
            subprocess.run([wordmarc, "odt", document, "-o", odt], check=True)
            with zipfile.ZipFile(odt) as archive:
                for part in ("content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"):
                    data = archive.read(part).decode("utf-8")
                    rules = odf
                    if part.startswith("META-INF"):
                        if 'manifest:version="1.3"' not in data:
                            failures.append(f"{name}: the manifest does not say version 1.3")
                        data = data.replace('manifest:version="1.3"', 'manifest:version="1.2"')
                        rules = manifest
                    elif 'office:version="1.3"' not in data:
                        failures.append(f"{name}: {part} does not say version 1.3")
                    path = os.path.join(work, f"{name}-{part.replace('/', '-')}")
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(data)
                    complaint = jing(rules, path)
                    if complaint:
                        failures.append(f"{name} {part}:\n{complaint}")
                    checked += 1
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"ok: {checked} parts of {len(sources)} documents valid "
              f"({os.path.basename(odf)}, manifest {os.path.basename(manifest)})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
