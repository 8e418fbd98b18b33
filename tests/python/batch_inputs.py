"""A batch of documents with a few broken files among them, and the check
of what convert_many made of it."""

from __future__ import annotations

import os
import shutil
from pathlib import Path
from typing import Dict, List, Tuple

from conftest import program_output

import wordmarc

# name: (status, text the reason holds)
BROKEN: Dict[str, Tuple[wordmarc.Status, str]] = {
    "notes.wm": (wordmarc.Status.NOT_A_DOCUMENT, "not a WordMARC document"),
    "empty.wm": (wordmarc.Status.NOT_A_DOCUMENT, "not a WordMARC document"),
    "missing.wm": (wordmarc.Status.FAILED, "No such file"),
    "pipe.wm": (wordmarc.Status.FAILED, "pipe.wm"),
    "blocked.wm": (wordmarc.Status.FAILED, "blocked"),
}


def make_batch(corpus: List[Path], root: Path, copies: int) -> Tuple[List[str], List[Path]]:
    """copies of each corpus document in a tree under root/tree, and the
    broken files beside it; answers the paths to give convert_many (the tree
    and each broken file) and the good documents."""
    good = []
    for copy in range(copies):
        for number, document in enumerate(corpus):
            target = root / "tree" / f"part{copy}" / f"{number:02d}-{document.name}"
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(document, target)
            good.append(target)
    broken = root / "broken"
    broken.mkdir()
    (broken / "notes.wm").write_text("plain text, no format record\n")
    (broken / "empty.wm").write_bytes(b"")
    os.mkfifo(broken / "pipe.wm")
    shutil.copy(corpus[0], broken / "blocked.wm")
    paths = [str(root / "tree")] + [str(broken / name) for name in BROKEN]
    return paths, good


def check_batch(summary: wordmarc.Summary, paths: List[str], good: List[Path], root: Path, out: Path, to: str) -> None:
    """Every good document converted as the program converts it, at the
    program's place for it (its path below root, the deepest folder holding
    the tree and the broken files), each broken file reported with its status
    and reason, nothing half-written left."""
    extension = ".txt" if to == "text" else ".html"
    assert len(summary.results) == len(good) + len(BROKEN)
    by_path = {r.path: r for r in summary.results}
    for document in good:
        result = by_path[str(document)]
        expected = out / document.relative_to(root).with_suffix(extension)
        assert (result.status, result.output, result.reason) == (wordmarc.Status.DONE, str(expected), None)
        assert expected.read_bytes() == program_output(to, str(document)), document
        assert result.size == document.stat().st_size
    for name, (status, reason) in BROKEN.items():
        result = by_path[str(root / "broken" / name)]
        assert result.status == status, (name, result)
        assert result.output is None
        assert result.reason is not None and reason in result.reason and name.split(".")[0] in result.reason, result
        if name != "blocked.wm":
            assert not (out / "broken" / name).with_suffix(extension).exists()
    assert (summary.done, summary.failed, summary.not_documents) == (len(good), 3, 2)
    assert not summary.ok
    assert [r.path for r in summary.problems()] == [str(root / "broken" / n) for n in BROKEN]
    assert f"converted {len(good)} of {len(good) + 5} files" in str(summary)
    leftovers = [p for p in out.rglob("*") if ".wordmarc-tmp-" in p.name]
    assert leftovers == []


def block_output(out: Path, to: str) -> None:
    # A folder where the output of broken/blocked.wm would go: the rename fails.
    (out / "broken" / ("blocked.txt" if to == "text" else "blocked.html")).mkdir(parents=True)
