"""Each error is raised with its class and names the file."""

from __future__ import annotations

import io
from pathlib import Path
from typing import Any, Callable

import pytest
from conftest import SAMPLE

import wordmarc


def _not_a_document(tmp: Path) -> Any:
    path = tmp / "letter.txt"
    path.write_text("Dear Sir,\nthis is plain text.\n")
    return path


ERRORS = [
    # (what, source or module, exception class, text the message holds)
    ("plain text", lambda tmp: _not_a_document(tmp), wordmarc.NotADocumentError, "letter.txt: not a WordMARC document"),
    ("plain bytes", lambda tmp: b"no format record here", wordmarc.NotADocumentError, "<bytes>: not a WordMARC document"),
    ("empty stream", lambda tmp: io.BytesIO(), wordmarc.NotADocumentError, "not a WordMARC document"),
    ("missing file", lambda tmp: tmp / "missing.wm", wordmarc.FileError, "missing.wm"),
    ("a folder", lambda tmp: tmp, wordmarc.FileError, "is a directory"),
]


@pytest.mark.parametrize("what,make_source,error,message", ERRORS, ids=[case[0] for case in ERRORS])
def test_a_bad_document(tmp_path: Path, what: str, make_source: Callable, error: type, message: str) -> None:
    source = make_source(tmp_path)
    with pytest.raises(wordmarc.Error) as caught:
        wordmarc.open(source)
    assert isinstance(caught.value, error)
    assert message in str(caught.value)
    assert isinstance(caught.value, wordmarc.Error)
    if isinstance(source, Path):
        assert str(source) in str(caught.value)
        assert caught.value.path == str(source)
    assert caught.value.code < 0


def test_identify_reports_rather_than_raises_for_a_non_document(tmp_path: Path) -> None:
    found = wordmarc.identify(_not_a_document(tmp_path))
    assert (found.is_document, found.open_result) == (False, 9)
    assert found.size == len("Dear Sir,\nthis is plain text.\n")
    with pytest.raises(wordmarc.FileError, match="missing.wm"):
        wordmarc.identify(tmp_path / "missing.wm")


def test_a_file_error_is_an_os_error(tmp_path: Path) -> None:
    with pytest.raises(OSError):
        wordmarc.open(tmp_path / "missing.wm")


@pytest.mark.parametrize("module", ["missing/libwordmarc.so", "not-a-library"])
def test_a_module_that_cannot_be_loaded(tmp_path: Path, module: str) -> None:
    path = tmp_path / module
    if module == "not-a-library":
        path.write_text("not an ELF file")
    with pytest.raises(wordmarc.ModuleLoadError) as caught:
        wordmarc.open(SAMPLE, module=path)
    assert str(path) in str(caught.value)
    with pytest.raises(wordmarc.ModuleLoadError):
        wordmarc.Module(path)


def test_a_library_that_is_not_the_module(tmp_path: Path) -> None:
    # A real shared library, but without the module's entry points.
    stand_in = Path(wordmarc.Module().path).with_name("libhost_options.so")
    with pytest.raises(wordmarc.ModuleLoadError, match="libhost_options.so"):
        wordmarc.Module(stand_in)


class FailingStream(io.RawIOBase):
    """A stream whose reads fail after the first few."""

    def __init__(self, data: bytes, good_reads: int) -> None:
        self._data, self._reads, self._good = io.BytesIO(data), 0, good_reads

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def seek(self, offset: int, whence: int = 0) -> int:
        return self._data.seek(offset, whence)

    def readinto(self, buffer: Any) -> int:
        self._reads += 1
        if self._reads > self._good:
            raise OSError(5, "Input/output error")
        return self._data.readinto(buffer)


def test_a_failing_caller_stream(make_document: Callable[..., Path]) -> None:
    data = make_document("{format tabs 10}\n" + "a line of text\n" * 2000).read_bytes()
    stream = FailingStream(data, good_reads=3)
    document = wordmarc.open(stream)  # the open's reads succeed
    with pytest.raises(wordmarc.FileError, match="Input/output error") as caught:
        document.text()
    assert isinstance(caught.value.__cause__, OSError)
    with pytest.raises(wordmarc.FileError):
        list(document.paragraphs())


def test_a_failing_output_is_a_file_error(tmp_path: Path) -> None:
    document = wordmarc.open(SAMPLE)
    with pytest.raises(wordmarc.FileError, match="no-such-folder"):
        document.write(tmp_path / "no-such-folder" / "memo.txt")

    class Full(io.RawIOBase):
        def write(self, data: Any) -> int:
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space left"):
        document.write(Full(), "html")


@pytest.mark.parametrize(
    "options",
    [{"charset": "ebcdic"}, {"buffer_kb": 0}, {"buffer_kb": 1048577}],
    ids=["unknown charset", "buffer 0", "buffer too big"],
)
def test_bad_options_are_value_errors(options: dict) -> None:
    with pytest.raises(ValueError):
        wordmarc.open(SAMPLE, **options)


def test_bad_arguments() -> None:
    with pytest.raises(TypeError):
        wordmarc.open(12345)  # type: ignore[arg-type]
    with pytest.raises(ValueError, match="rtf"):
        wordmarc.open(SAMPLE).convert("rtf")
    with pytest.raises(ValueError):
        wordmarc.convert_many([SAMPLE], to="rtf")
