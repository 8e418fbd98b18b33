"""Paragraphs, runs and events come from the library in batches: the same
whichever maker builds them (the C one built with the package, or Python's
own), across the ends of batches, and ended at once by close."""

from __future__ import annotations

import ctypes
import os
from pathlib import Path
from typing import Any, Callable, List

import pytest
from conftest import SAMPLE, big_document, program_output

import wordmarc
from wordmarc import _native
from wordmarc import document as documents

IN_CI = bool(os.environ.get("CI") or os.environ.get("WORDMARC_CI"))


def fields(paragraphs: Any) -> List[Any]:
    return [(p.index, p.text, p.runs, p.tab_stops, p.indent, p.spacing, p.page_break) for p in paragraphs]


def test_the_c_maker_is_built_with_the_package() -> None:
    if documents._batches is None:
        message = "wordmarc._batches was not built (Python's headers missing: python3-dev)"
        if IN_CI:
            pytest.fail(message)
        pytest.skip(message)
    # It reads the records as the library lays them out.
    assert documents._batches.record_sizes() == (
        ctypes.sizeof(_native.wmh_batch_run),
        ctypes.sizeof(_native.wmh_batch_paragraph),
    )


@pytest.mark.parametrize("charset", ["latin1", "cp437"])
def test_both_makers_make_the_same_paragraphs(corpus: List[Path], charset: str, monkeypatch: pytest.MonkeyPatch) -> None:
    if documents._batches is None:
        pytest.skip("wordmarc._batches was not built: only Python's maker to compare")
    made_in_c = {path: fields(wordmarc.open(path, charset=charset).paragraphs()) for path in corpus}
    monkeypatch.setattr(documents, "_batches", None)
    monkeypatch.setattr(documents, "_runs", documents._runs_in_python)
    for path in corpus:
        assert fields(wordmarc.open(path, charset=charset).paragraphs()) == made_in_c[path], path
    # And each paragraph's text is its runs'.
    assert all("".join(run[0] for run in p[2]) == p[1] for made in made_in_c.values() for p in made)


def test_a_paragraph_made_from_text_runs_has_the_runs_of_the_library() -> None:
    # The constructor's form of runs: the library's wmh_text_run records,
    # whose offsets count bytes, here of a two-byte character.
    text = "caf\u00e9 au lait"
    records = b"".join(bytes(_native.wmh_text_run(offset, length, style)) for offset, length, style in
                       [(0, 5, 0), (5, 4, 1 << 4), (9, 4, 0)])
    paragraph = wordmarc.Paragraph(0, text, records)
    assert paragraph.runs == (
        wordmarc.Run("caf\u00e9", wordmarc.Style(0), 0),
        wordmarc.Run(" au ", wordmarc.Style.ITALIC, 4),
        wordmarc.Run("lait", wordmarc.Style(0), 8),
    )


def test_many_batches_of_events_and_paragraphs_equal_the_programs(tmp_path: Path) -> None:
    # Some hundred thousand events and a few thousand paragraphs: a few dozen
    # batches of each, their ends inside runs of characters.
    path = big_document(tmp_path / "big.wm", 2)
    document = wordmarc.open(path)
    lines = "".join(event.json() + "\n" for event in document.events())
    assert lines.encode() == program_output("events", str(path))
    text = program_output("text", str(path)).decode()
    rebuilt = "".join(
        (" " * (p.indent // 144) + p.text if p.text else "") + ("\f\n" if p.page_break else "\n")
        for p in document.paragraphs()
    )
    assert rebuilt == text


@pytest.mark.parametrize("pull", [lambda d: d.events(), lambda d: d.paragraphs()])
def test_close_ends_an_iterator_inside_a_batch(pull: Callable[[wordmarc.Document], Any]) -> None:
    document = wordmarc.open(SAMPLE)
    iterator = pull(document)
    next(iterator)
    next(iterator)
    document.close()
    with pytest.raises(StopIteration):
        next(iterator)


def test_an_iterator_dropped_early_frees_its_reader() -> None:
    import gc
    import weakref

    document = wordmarc.open(SAMPLE)
    iterator = document.events()
    next(iterator)
    (tracked,) = list(document._iterators)
    gone = weakref.ref(tracked)
    del iterator, tracked
    gc.collect()
    assert gone() is None
