"""The package beside a hostile user and a lying file object: no fixed
temporary name to plant, the umask of the moment, only the bytes a read
really returned, a source that never ends, a folder walk of any depth."""

from __future__ import annotations

import io
import os
from pathlib import Path

import pytest

import wordmarc
from conftest import SAMPLE


def test_a_file_planted_at_the_old_temporary_name_is_neither_written_nor_used(tmp_path: Path) -> None:
    out = tmp_path / "out" / "memo.txt"
    out.parent.mkdir()
    planted = out.parent / "memo.txt.tmp-wordmarc"
    victim = tmp_path / "victim"
    victim.write_text("mine\n")
    planted.symlink_to(victim)
    summary = wordmarc.convert_many([SAMPLE], "text", out.parent)
    assert summary.ok, summary.problems()
    assert victim.read_text() == "mine\n"
    assert out.stat().st_uid == os.geteuid() and not out.is_symlink()
    assert [p.name for p in out.parent.iterdir() if "wordmarc-tmp" in p.name] == []


def test_a_link_at_a_batch_output_fails_that_file(tmp_path: Path) -> None:
    victim = tmp_path / "victim"
    victim.write_text("mine\n")
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / (SAMPLE.stem + ".txt")).symlink_to(victim)
    summary = wordmarc.convert_many([SAMPLE], "text", tmp_path / "out")
    (problem,) = summary.problems()
    assert problem.reason is not None and "symbolic link" in problem.reason
    assert victim.read_text() == "mine\n"


def test_the_umask_is_read_when_the_file_is_written(tmp_path: Path) -> None:
    old = os.umask(0o077)
    try:
        wordmarc.open(SAMPLE).write(tmp_path / "late.txt")
    finally:
        os.umask(old)
    assert (tmp_path / "late.txt").stat().st_mode & 0o777 == 0o600


class _Lying(bytes):
    def __len__(self) -> int:
        return 1 << 30


class _LyingReader(io.RawIOBase):
    def __init__(self, data: bytes) -> None:
        self._data, self._at = data, 0

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def seek(self, offset: int, whence: int = 0) -> int:
        self._at = offset if whence == 0 else len(self._data) + offset
        return self._at

    def read(self, size: int = -1) -> bytes:
        piece = self._data[self._at : self._at + size]
        self._at += len(piece)
        return _Lying(piece)


def test_only_the_bytes_a_read_really_returned_are_copied() -> None:
    data = SAMPLE.read_bytes()
    expected = wordmarc.open(SAMPLE).text()
    assert wordmarc.open(_LyingReader(data)).text() == expected
    assert wordmarc.open(_Lying(data)).text() == expected


def test_a_source_that_never_ends_is_refused() -> None:
    with open("/dev/zero", "rb") as endless, pytest.raises((wordmarc.Error, ValueError), match="read limit"):
        wordmarc.open(endless).text()


def test_a_deep_tree_is_walked_without_recursion(tmp_path: Path) -> None:
    folder = tmp_path / "in"
    folder.mkdir()
    fd = os.open(folder, os.O_RDONLY)
    for _ in range(1200):
        os.mkdir("d", dir_fd=fd)
        fd, old = os.open("d", os.O_RDONLY, dir_fd=fd), fd
        os.close(old)
    bottom = os.open("deep.wm", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(bottom, SAMPLE.read_bytes())
    os.close(bottom)
    os.close(fd)
    summary = wordmarc.convert_many([folder], "text")
    assert (summary.done, summary.failed) == (1, 0), summary.problems()
