"""Printed pages through the package: the PDF reads back (pdftotext) as the
program's, the PNG is the program's image at the width asked, and the
page and paper options reach the library or are refused."""

from __future__ import annotations

import os
import shutil
import struct
import subprocess
from pathlib import Path
from typing import Any, Dict, List

import pytest
from conftest import SAMPLE, program_output

import wordmarc


@pytest.fixture(autouse=True)
def _renderer() -> None:
    # CI installs Pango, Cairo and Poppler's tools: there, their absence fails.
    problems = [] if wordmarc.render_available() else ["the host library was built without the renderer"]
    problems += [f"{tool} is not installed (poppler-utils)" for tool in ("pdftotext", "pdfinfo") if shutil.which(tool) is None]
    if problems:
        if os.environ.get("WORDMARC_CI") == "1":
            pytest.fail("; ".join(problems))
        pytest.skip("; ".join(problems))


def _pdf_text(pdf: bytes, tmp_path: Path) -> str:
    path = tmp_path / "read.pdf"
    path.write_bytes(pdf)
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, check=True, text=True).stdout


def _pdf_info(pdf: bytes, tmp_path: Path) -> Dict[str, str]:
    path = tmp_path / "info.pdf"
    path.write_bytes(pdf)
    out = subprocess.run(["pdfinfo", str(path)], capture_output=True, check=True, text=True).stdout
    return {key.strip(): value.strip() for key, _, value in (line.partition(":") for line in out.splitlines())}


def _png_size(png: bytes) -> tuple:
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[12:16] == b"IHDR"
    return struct.unpack(">II", png[16:24])


def test_the_pdf_reads_as_the_programs(corpus: List[Path], tmp_path: Path) -> None:
    # The memo and the documents written from every command of the source language.
    for path in corpus[:9]:
        with wordmarc.open(path) as document:
            made = document.pdf(paper="a4")
        expected = program_output("pdf", "--paper", "a4", str(path))
        assert made.startswith(b"%PDF-"), path
        assert _pdf_text(made, tmp_path) == _pdf_text(expected, tmp_path), path


def test_title_and_paper_reach_the_pdf(tmp_path: Path) -> None:
    document = wordmarc.open(SAMPLE)
    info = _pdf_info(document.pdf(paper="letter"), tmp_path)
    assert info["Title"] == "memo.wm" and info["Creator"].startswith("wordmarc/")
    assert info["Page size"].startswith("612 x 792") and info["Pages"] == "2"
    info = _pdf_info(document.convert("pdf", title="Quarterly <memo>", paper="A4"), tmp_path)
    assert info["Title"] == "Quarterly <memo>" and "(A4)" in info["Page size"]
    # Through the output writer: the file appears whole.
    written = tmp_path / "out" / "memo.pdf"
    written.parent.mkdir()
    document.write(written, "pdf", paper="a4")
    assert _pdf_text(written.read_bytes(), tmp_path) == _pdf_text(document.pdf(paper="a4"), tmp_path)
    assert os.listdir(written.parent) == ["memo.pdf"]


@pytest.mark.parametrize("page,width", [(1, 800), (2, 128), (1, 1), (2, 4096)])
def test_the_png_is_the_programs_at_the_width_asked(page: int, width: int) -> None:
    with wordmarc.open(SAMPLE) as document:
        made = document.png(page=page, width=width, paper="a4")
    assert _png_size(made)[0] == width
    expected = program_output("png", "--paper", "a4", "--page", str(page), "--width", str(width), str(SAMPLE))
    assert made == expected


def test_png_defaults_are_page_one_800_pixels() -> None:
    document = wordmarc.open(SAMPLE)
    assert document.png(paper="a4") == document.convert("png", paper="a4", page=1, width=800)
    assert _png_size(document.png(paper="letter")) == (800, round(800 * 11 / 8.5))


@pytest.mark.parametrize(
    "options,message",
    [({"page": 3}, "there is no page 3: the document has 2 pages"), ({"width": 4097}, "1 to 4096 pixels")],
    ids=["page past the end", "too wide"],
)
def test_the_library_refuses_a_page_or_width_it_cannot_draw(tmp_path: Path, options: Dict[str, Any], message: str) -> None:
    document = wordmarc.open(SAMPLE)
    with pytest.raises(wordmarc.Error) as caught:
        document.png(**options)
    assert type(caught.value) is wordmarc.Error
    assert caught.value.code == -1  # WMH_ERR_ARGUMENT
    assert str(SAMPLE) in str(caught.value) and message in str(caught.value)
    # A path gets no file, nor a temporary left behind.
    with pytest.raises(wordmarc.Error):
        document.write(tmp_path / "page.png", "png", **options)
    assert os.listdir(tmp_path) == []


BAD_OPTIONS = [
    ("pdf", {"paper": "legal"}),
    ("pdf", {"page": 2}),
    ("pdf", {"width": 128}),
    ("png", {"page": 0}),
    ("png", {"width": 0}),
    ("png", {"width": -5}),
    ("png", {"page": 1 << 31}),
    ("png", {"width": 12.5}),
    ("png", {"page": True}),
    ("text", {"paper": "a4"}),
    ("html", {"width": 128}),
]


@pytest.mark.parametrize("to,options", BAD_OPTIONS, ids=[f"{to}-{options}" for to, options in BAD_OPTIONS])
def test_bad_page_options_are_value_errors(tmp_path: Path, to: str, options: Dict[str, Any]) -> None:
    document = wordmarc.open(SAMPLE)
    with pytest.raises(ValueError):
        document.convert(to, **options)
    with pytest.raises(ValueError):
        document.write(tmp_path / "out", to, **options)
    assert not (tmp_path / "out").exists()


def test_a_refused_file_is_not_a_document_for_the_renderer(tmp_path: Path) -> None:
    # The document is opened first: a file the module refuses never reaches the renderer,
    # but one that changes to such a file underneath does, with the same error.
    path = tmp_path / "memo.wm"
    path.write_bytes(SAMPLE.read_bytes())
    document = wordmarc.open(path)
    path.write_bytes(b"not a document at all")
    for make in (document.pdf, document.png):
        with pytest.raises(wordmarc.NotADocumentError) as caught:
            make()
        assert str(path) in str(caught.value)
