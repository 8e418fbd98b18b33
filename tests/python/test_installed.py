"""The installed package carries what it needs: a copy of it elsewhere works
and loads only its own libraries, whatever becomes of the build tree."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import SAMPLE, program_output

import wordmarc

LIBRARIES = {"libwordmarc-host.so", "libwordmarc.so", "libhost_memory.so", "libhost_options.so"}

CONVERT_AND_LIST_LIBRARIES = """
import sys, wordmarc
sys.stdout.write(wordmarc.open(sys.argv[1]).text())
print("--- " + wordmarc.__file__)
with open("/proc/self/maps") as maps:
    for line in maps:
        if ".so" in line:
            print(line.split(None, 5)[-1].strip())
"""


def test_the_package_is_installed_with_its_libraries() -> None:
    package = Path(wordmarc.__file__).parent
    assert "site-packages" in package.parts
    assert {p.name for p in (package / "lib").iterdir()} >= LIBRARIES
    assert Path(wordmarc.Module().path).parent == package / "lib"


def test_a_copy_of_the_package_works_on_its_own(tmp_path: Path) -> None:
    copy = tmp_path / "elsewhere"
    shutil.copytree(Path(wordmarc.__file__).parent, copy / "wordmarc")
    document = tmp_path / "memo.wm"
    shutil.copy(SAMPLE, document)
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("LD_", "WORDMARC_", "PYTHON"))}
    environment["PYTHONPATH"] = str(copy)
    done = subprocess.run(
        [sys.executable, "-c", CONVERT_AND_LIST_LIBRARIES, str(document)],
        cwd="/",
        env=environment,
        capture_output=True,
        text=True,
        check=True,
    )
    text, _, rest = done.stdout.partition("--- ")
    assert text == program_output("text", str(SAMPLE)).decode()
    loaded_from, *mapped = rest.splitlines()
    assert Path(loaded_from).parent == copy / "wordmarc"
    ours = {Path(m) for m in mapped if Path(m).name in LIBRARIES}
    assert {p.name for p in ours} == LIBRARIES
    assert {p.parent for p in ours} == {copy / "wordmarc" / "lib"}
