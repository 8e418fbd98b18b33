"""python -m wordmarc prints what the program prints."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path
from typing import List

import pytest
from conftest import SAMPLE, run_program

import wordmarc


def run_package(*args: str, stdin: bytes | None = None) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "wordmarc", *args], input=stdin, capture_output=True, check=False)


COMMANDS = [
    ["text"],
    ["text", "--expand-tabs", "--charset", "cp437"],
    ["html"],
    ["html", "--title", "Mine & yours", "--charset", "mac-roman", "--buffer-kb", "4"],
]


@pytest.mark.parametrize("command", COMMANDS, ids=[" ".join(c) for c in COMMANDS])
def test_conversions_equal_the_programs(corpus: List[Path], command: List[str]) -> None:
    for path in corpus[:8]:
        ours = run_package(*command, str(path))
        theirs = run_program(*command, str(path))
        assert (ours.returncode, ours.stdout) == (0, theirs.stdout), path


def test_standard_input_and_an_output_file(tmp_path: Path) -> None:
    data = SAMPLE.read_bytes()
    for command in (["text"], ["html"]):
        ours = run_package(*command, "-", stdin=data)
        theirs = run_program(*command, "-", stdin=data)
        assert (ours.returncode, ours.stdout) == (0, theirs.stdout)
        out = tmp_path / "out"
        assert run_package(*command, "-o", str(out), str(SAMPLE)).returncode == 0
        assert out.read_bytes() == run_program(*command, str(SAMPLE)).stdout
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out"]


# The program also judges, from the raw bytes, whether an accepted file looks
# damaged or foreign ("characters" holds stray control bytes on purpose); the
# host library does not, so info is compared on documents it finds sound.
SOUND = ["memo.wm", "letter.wm", "attributes.wm", "layout.wm", "pages.wm"]


def test_info_equals_the_programs(corpus: List[Path], tmp_path: Path) -> None:
    text = tmp_path / "letter.txt"
    text.write_text("plain text\n")
    files = [str(p) for p in corpus if p.name in SOUND] + [str(text)]
    assert len(files) == len(SOUND) + 1
    module = wordmarc.Module().path
    ours = run_package("info", "--module", module, *files)
    theirs = run_program("info", "--module", module, *files)
    assert (ours.returncode, ours.stdout.decode()) == (0, theirs.stdout.decode())
    # The package's own module by default.
    assert run_package("info", str(SAMPLE)).stdout.decode().startswith(f"module {module}\n")


ERRORS = [
    (["text", "missing.wm"], "missing.wm"),
    (["html", "README.txt"], "README.txt: not a WordMARC document"),
    (["text", "--module", "/nowhere/libwordmarc.so", str(SAMPLE)], "/nowhere/libwordmarc.so"),
    (["text", "--charset", "ebcdic", str(SAMPLE)], "ebcdic"),
    (["text", "--buffer-kb", "0", str(SAMPLE)], "buffer-kb"),
    (["info", "missing.wm", str(SAMPLE)], "missing.wm"),
    (["text"], "FILE"),
    (["convert", str(SAMPLE)], "convert"),
]


@pytest.mark.parametrize("command,message", ERRORS, ids=[" ".join(c[0][:2]) for c in ERRORS])
def test_errors_exit_2_with_a_line_naming_the_file(tmp_path: Path, command: List[str], message: str) -> None:
    (tmp_path / "README.txt").write_text("plain text\n")
    done = subprocess.run(
        [sys.executable, "-m", "wordmarc", *command], cwd=tmp_path, capture_output=True, check=False
    )
    assert done.returncode == 2
    assert message in done.stderr.decode()
    assert done.stderr.decode().count("wordmarc: ") >= 1
    if command[0] == "info":
        # The good file after the bad one is still reported.
        assert str(SAMPLE) in done.stdout.decode()


def test_version() -> None:
    done = run_package("--version")
    assert done.returncode == 0
    assert wordmarc.__version__ in done.stdout.decode()
    assert wordmarc.Module().version in done.stdout.decode()
