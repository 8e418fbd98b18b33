"""Text, HTML and events equal the command-line program's; every kind of
source gives the same result; paragraphs agree with the text."""

from __future__ import annotations

import gzip
import io
import os
import subprocess
import zipfile
from pathlib import Path
from typing import Any, Callable, List

import pytest
from conftest import SAMPLE, program_output

import wordmarc

CHARSETS = ["latin1", "strip-high-bit", "cp437", "cp850", "cp1252", "mac-roman"]


def test_text_html_and_events_equal_the_programs(corpus: List[Path]) -> None:
    for path in corpus:
        with wordmarc.open(path) as document:
            assert document.text().encode() == program_output("text", str(path)), path
            assert document.html().encode() == program_output("html", str(path)), path
            lines = [event.json() + "\n" for event in document.events()]
            assert "".join(lines).encode() == program_output("events", str(path)), path
            assert document.convert("events") == program_output("events", str(path)), path


@pytest.mark.parametrize("to", ["odt", "docx"])
def test_office_documents_equal_the_programs(corpus: List[Path], to: str, tmp_path: Path) -> None:
    for path in corpus[:10]:
        written = tmp_path / f"out.{to}"
        program_output(to, "--title", "T", str(path), "-o", str(written))
        with wordmarc.open(path) as document:
            made = getattr(document, to)(title="T")
            assert made == written.read_bytes(), path
            assert document.convert(to, title="T") == made
        assert zipfile.ZipFile(io.BytesIO(made)).testzip() is None


@pytest.mark.parametrize("charset", CHARSETS)
def test_options_reach_the_conversion(corpus: List[Path], charset: str) -> None:
    for path in corpus[:10]:
        with wordmarc.open(path, charset=charset, expand_tabs=True, buffer_kb=1) as document:
            expected = program_output("text", "--charset", charset, "--expand-tabs", "--buffer-kb", "1", str(path))
            assert document.text().encode() == expected, (path, charset)
            expected = program_output("html", "--charset", charset, "--title", "A <title> & more", str(path))
            assert document.html(title="A <title> & more").encode() == expected, (path, charset)
    wordmarc.Module().set_buffer_kb(None)


class ReadSeekOnly:
    """A file-like object with nothing but read and seek."""

    def __init__(self, data: bytes) -> None:
        self._stream = io.BytesIO(data)

    def read(self, size: int = -1) -> bytes:
        return self._stream.read(min(size, 1000) if size > 0 else size)

    def seek(self, offset: int, whence: int = 0) -> int:
        return self._stream.seek(offset, whence)


class ReadOnly:
    """A stream that cannot seek."""

    def __init__(self, data: bytes) -> None:
        self._stream = io.BytesIO(data)

    def read(self, size: int = -1) -> bytes:
        return self._stream.read(size)


def _zip_member(path: Path) -> Any:
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as writing:
        writing.write(path, "inside/" + path.name)
    return zipfile.ZipFile(archive).open("inside/" + path.name)


def _gzip_reader(path: Path) -> Any:
    return gzip.GzipFile(fileobj=io.BytesIO(gzip.compress(path.read_bytes())))


def _pipe_reader(path: Path) -> Any:
    reader = subprocess.Popen(["cat", str(path)], stdout=subprocess.PIPE)
    assert reader.stdout is not None
    return reader.stdout


SOURCES: List[Callable[[Path], Any]] = [
    lambda path: os.fspath(path),
    lambda path: Path(path),
    lambda path: path.read_bytes(),
    lambda path: bytearray(path.read_bytes()),
    lambda path: memoryview(path.read_bytes()),
    lambda path: io.BytesIO(path.read_bytes()),
    lambda path: path.open("rb"),
    lambda path: path.open("rb", buffering=0),
    lambda path: ReadSeekOnly(path.read_bytes()),
    lambda path: ReadOnly(path.read_bytes()),
    _zip_member,
    _gzip_reader,
    _pipe_reader,
]


def _everything(document: wordmarc.Document) -> tuple:
    return (
        document.text(),
        document.html(title="same"),
        list(document.events()),
        list(document.paragraphs()),
        document.identify()[1:],
    )


def test_paths_bytes_and_file_objects_give_the_same_result(corpus: List[Path]) -> None:
    for path in corpus[:12]:
        expected = _everything(wordmarc.open(path))
        for make_source in SOURCES:
            source = make_source(path)
            with wordmarc.open(source) as document:
                assert _everything(document) == expected, (path, type(source))


def test_a_file_object_is_read_from_its_start_and_keeps_its_position() -> None:
    expected = wordmarc.open(SAMPLE).text()
    with SAMPLE.open("rb") as file:
        file.seek(100)
        assert wordmarc.open(file).text() == expected
        assert file.tell() == 100
    stream = ReadSeekOnly(SAMPLE.read_bytes())
    stream.seek(500)
    assert wordmarc.open(stream).text() == expected


def test_the_html_title_is_the_files_name_unless_given(tmp_path: Path) -> None:
    copy = tmp_path / "Quarterly <report>.wm"
    copy.write_bytes(SAMPLE.read_bytes())
    assert "<title>Quarterly &lt;report&gt;.wm</title>" in wordmarc.open(copy).html()
    with copy.open("rb") as file:
        assert "<title>Quarterly &lt;report&gt;.wm</title>" in wordmarc.open(file).html()
    assert "<title>mine</title>" in wordmarc.open(copy).html(title="mine")


def _line(paragraph: wordmarc.Paragraph) -> str:
    """The paragraph's line of `wordmarc text`: the indent before any text,
    a form feed after a page break."""
    indent = " " * (paragraph.indent // 144) if paragraph.text else ""
    return indent + paragraph.text + ("\f" if paragraph.page_break else "") + "\n"


def test_paragraphs_make_the_text(corpus: List[Path]) -> None:
    for path in corpus:
        with wordmarc.open(path) as document:
            paragraphs = list(document.paragraphs())
            lines = "".join(_line(p) for p in paragraphs)
            assert lines == document.text(), path
            identity = document.identify()
            assert sum(p.page_break for p in paragraphs) == identity.page_breaks, path
            for index, paragraph in enumerate(paragraphs):
                assert paragraph.index == index
                assert "".join(run.text for run in paragraph.runs) == paragraph.text, path
                starts = [run.start for run in paragraph.runs]
                assert starts == [sum(len(r.text) for r in paragraph.runs[:i]) for i in range(len(starts))]
                assert all(run.text for run in paragraph.runs), path
                assert [s.position for s in paragraph.tab_stops] == sorted(s.position for s in paragraph.tab_stops)


S = wordmarc.Style
# One paragraph's source line after a format record: its runs, indent, spacing and stops.
PARAGRAPH_CASES = [
    ("plain {on}italic{off} plain", [("plain ", 0), ("italic", S.ITALIC), (" plain", 0)]),
    ("{sup 2}{sub 3}x", [("2", S.RAISED), ("3", S.LOWERED), ("x", 0)]),
    ("{region}tinted{br} out", [("tinted", S.REGION), (" out", 0)]),
    ("a {region}to the end", [("a ", 0), ("to the end", S.REGION)]),
    ("{framed F}ramed", [("F", S.OUTLINED), ("ramed", 0)]),
    ("{flag 0x40 B}", [("B", S.BOLD)]),
    ("caf{lit 0xE9} {num 42}", [("caf\u00e9 42", 0)]),
    ("{on}\u00e9t\u00e9{off} na\u00efve", [("\u00e9t\u00e9", S.ITALIC), (" na\u00efve", 0)]),
]


@pytest.mark.parametrize("line,runs", PARAGRAPH_CASES, ids=[case[0] for case in PARAGRAPH_CASES])
def test_a_paragraphs_runs(make_document: Callable[..., Path], line: str, runs: list) -> None:
    path = make_document("{format tabs 10}\n" + line + "\n")
    (paragraph,) = wordmarc.open(path).paragraphs()
    assert [(run.text, run.style) for run in paragraph.runs] == runs
    assert paragraph.text == "".join(text for text, _ in runs)


def test_indent_spacing_tab_stops_and_page_breaks(make_document: Callable[..., Path]) -> None:
    path = make_document(
        "{format tabs 10 20; align . .; halflines 3}\n"
        "{indent 4}four columns in\n"
        "a{dtab}1.5\n"
        "{page}\n"
        "last{nobreak}\n"
    )
    first, second, page, last = wordmarc.open(path).paragraphs()
    assert (first.indent, first.spacing, first.page_break) == (4 * 144, 3 * 120, False)
    assert [(s.position, s.kind) for s in first.tab_stops] == [(1440, "plain"), (2880, "plain")]
    assert second.indent == 0
    aligned = second.tab_stops[0]
    assert (aligned.position, aligned.kind, aligned.align_char, aligned.leader) == (1440, "aligned", ".", " ")
    assert (page.text, page.page_break) == ("", True)
    assert (last.text, last.page_break) == ("last", False)


def test_events_are_the_routine_calls() -> None:
    events = list(wordmarc.open(SAMPLE).events())
    assert events[0] == wordmarc.Event("VwStreamOpen", result=0)
    assert events[-1] == wordmarc.Event("VwStreamRead", result=0)
    breaks = [e for e in events if e.call == "SOEmitBreak"]
    assert [e.args for e in breaks[-1:]] == [(2, 0)] and breaks[-1].answer == 1
    assert {e.answer for e in breaks[:-1]} == {0}
    chars = [e for e in events if e.call == "SOEmitChar"]
    assert "".join(chr(e.args[0]) for e in chars).startswith("MEMORANDUM")


def test_iterators_read_only_as_far_as_they_go() -> None:
    document = wordmarc.open(SAMPLE)
    paragraphs = document.paragraphs()
    first = next(paragraphs)
    # Another reading of the same document meanwhile is independent.
    assert next(document.paragraphs()) == first
    assert document.text().startswith(first.text)
    assert next(paragraphs).index == 1
    document.close()
    with pytest.raises(StopIteration):
        next(paragraphs)
    with pytest.raises(ValueError):
        document.text()


def test_charsets_are_listed() -> None:
    names = wordmarc.charsets()
    assert set(CHARSETS) <= set(names)
    assert all(isinstance(text, str) and text for text in names.values())


def test_a_file_named_dash_is_a_file(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    (tmp_path / "-").write_bytes(SAMPLE.read_bytes())
    monkeypatch.chdir(tmp_path)
    assert wordmarc.open("-").text() == wordmarc.open(SAMPLE).text()
