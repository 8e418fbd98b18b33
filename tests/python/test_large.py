"""Paragraphs come one at a time: a document of many megabytes is pulled in
bounded memory, and its paragraphs still make the program's text."""

from __future__ import annotations

import hashlib
import subprocess
from pathlib import Path

from conftest import PROGRAM, big_document
from test_conversions import _line

import wordmarc

MEGABYTES = 48


def _resident_bytes() -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS in /proc/self/status")


def _program_text_digest(path: Path) -> str:
    digest = hashlib.sha1()
    with subprocess.Popen([str(PROGRAM), "text", str(path)], stdout=subprocess.PIPE) as program:
        output = program.stdout
        assert output is not None
        while piece := output.read(1 << 20):
            digest.update(piece)
    assert program.returncode == 0
    return digest.hexdigest()


def test_paragraphs_of_a_large_document_in_bounded_memory(tmp_path: Path) -> None:
    path = big_document(tmp_path / "large.wm", MEGABYTES)
    size = path.stat().st_size
    assert size >= MEGABYTES << 20
    identity = wordmarc.identify(path)
    digest = hashlib.sha1()
    count = pages = 0
    start = peak = _resident_bytes()
    with wordmarc.open(path) as document:
        for paragraph in document.paragraphs():
            digest.update(_line(paragraph).encode())
            count += 1
            pages += paragraph.page_break
            if count % 2000 == 0:
                peak = max(peak, _resident_bytes())
    assert (count, pages) == (identity.paragraphs + identity.page_breaks, identity.page_breaks)
    assert digest.hexdigest() == _program_text_digest(path)
    # Holding the document or its text would take more than its size.
    assert peak - start < size // 8, (peak - start, size)
