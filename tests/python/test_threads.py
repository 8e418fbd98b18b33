"""Documents converted on many threads at once give the single-threaded results."""

from __future__ import annotations

from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import List

import pytest
from test_conversions import _zip_member

import wordmarc


def _everything(path: Path) -> tuple:
    with wordmarc.open(path, expand_tabs=True) as document:
        return (document.text(), document.html(), list(document.paragraphs()), list(document.events()))


def test_threads_give_the_single_threaded_results(corpus: List[Path]) -> None:
    expected = {path: _everything(path) for path in corpus}
    work = corpus * 4
    with ThreadPoolExecutor(max_workers=8) as pool:
        for path, result in zip(work, pool.map(_everything, work)):
            assert result == expected[path], path


@pytest.mark.parametrize("kind", ["path", "zip member"])
def test_one_document_read_on_many_threads(corpus: List[Path], kind: str) -> None:
    # A stream without a descriptor is shared by the readings, each at its own position.
    document = wordmarc.open(corpus[0] if kind == "path" else _zip_member(corpus[0]))
    text, paragraphs = document.text(), list(document.paragraphs())
    with ThreadPoolExecutor(max_workers=8) as pool:
        texts = list(pool.map(lambda _: document.text(), range(32)))
        pulled = list(pool.map(lambda _: list(document.paragraphs()), range(32)))
    assert texts == [text] * 32
    assert pulled == [paragraphs] * 32
