"""convert_many on a local process pool."""

from __future__ import annotations

from pathlib import Path
from typing import List

from batch_inputs import block_output, check_batch, make_batch
from conftest import Killer, big_document, program_output

import wordmarc


def test_a_batch_with_broken_files(corpus: List[Path], tmp_path: Path) -> None:
    paths, good = make_batch(corpus, tmp_path, copies=2)
    out = tmp_path / "out"
    block_output(out, "text")
    seen: List[wordmarc.FileResult] = []
    summary = wordmarc.convert_many(paths, "text", out, workers=3, on_result=seen.append)
    check_batch(summary, paths, good, tmp_path, out, "text")
    assert sorted(r.path for r in seen) == sorted(r.path for r in summary.results)


def test_outputs_beside_the_inputs_with_options(corpus: List[Path], tmp_path: Path) -> None:
    for document in corpus[:5]:
        (tmp_path / document.name).write_bytes(document.read_bytes())
    summary = wordmarc.convert_many([tmp_path], to="html", charset="cp850", workers=2)
    assert summary.ok and summary.done == 5
    for result in summary.results:
        assert result.output == result.path[: -len(".wm")] + ".html"
        assert Path(result.output).read_bytes() == program_output("html", "--charset", "cp850", result.path)
    text = wordmarc.convert_many([corpus[1]], "text", tmp_path / "x", expand_tabs=True)
    assert (tmp_path / "x" / corpus[1].with_suffix(".txt").name).read_bytes() == program_output(
        "text", "--expand-tabs", str(corpus[1])
    )
    assert text.results[0].status is wordmarc.Status.DONE
    assert wordmarc.convert_many([], "text").results == ()


def test_outputs_that_would_clash_or_overwrite_an_input(corpus: List[Path], tmp_path: Path) -> None:
    for folder in ("a", "b"):
        (tmp_path / folder).mkdir()
        (tmp_path / folder / "memo.wm").write_bytes(corpus[0].read_bytes())
    (tmp_path / "notes.txt").write_bytes(corpus[1].read_bytes())
    first, second = str(tmp_path / "a" / "memo.wm"), str(tmp_path / "b" / "memo.wm")
    summary = wordmarc.convert_many([first, second, tmp_path / "notes.txt"], "text", tmp_path / "out")
    # As the program does: the folders are kept under the output folder, so
    # the two memo.wm do not collide.
    assert [r.status for r in summary.results] == [wordmarc.Status.DONE] * 3
    assert (tmp_path / "out" / "a" / "memo.txt").read_bytes() == program_output("text", first)
    assert (tmp_path / "out" / "b" / "memo.txt").read_bytes() == program_output("text", second)
    beside = wordmarc.convert_many([tmp_path / "notes.txt"], "text")
    assert beside.results[0].status is wordmarc.Status.FAILED
    assert beside.results[0].reason is not None and "would replace an input" in beside.results[0].reason
    assert (tmp_path / "notes.txt").read_bytes() == corpus[1].read_bytes()


def _big_batch(corpus: List[Path], tmp_path: Path) -> List[Path]:
    inputs = tmp_path / "in"
    inputs.mkdir()
    big = big_document(inputs / "big.wm", 96)
    small = []
    for number, document in enumerate(corpus * 2):
        small.append(inputs / f"{number:03d}.wm")
        small[-1].write_bytes(document.read_bytes())
    return [big] + small


def test_a_worker_killed_during_a_conversion(corpus: List[Path], tmp_path: Path) -> None:
    paths = _big_batch(corpus, tmp_path)
    out = tmp_path / "out"
    with Killer(out, "big.txt", times=1) as killer:
        summary = wordmarc.convert_many(paths, "text", out, workers=2)
    assert killer.kills == 1
    assert summary.ok, summary.problems()
    for path in paths[1:] + paths[:1]:
        assert (out / path.with_suffix(".txt").name).read_bytes() == program_output("text", str(path)), path
    assert [p for p in out.iterdir() if ".wordmarc-tmp-" in p.name] == []


def test_a_file_that_always_kills_its_worker_is_given_up_on(corpus: List[Path], tmp_path: Path) -> None:
    paths = _big_batch(corpus, tmp_path)
    out = tmp_path / "out"
    with Killer(out, "big.txt", times=3) as killer:
        summary = wordmarc.convert_many(paths, "text", out, workers=2)
    assert killer.kills == 3
    (lost,) = summary.problems()
    assert (lost.path, lost.status) == (str(paths[0]), wordmarc.Status.FAILED)
    assert lost.reason is not None and "died" in lost.reason and "big.wm" in lost.reason
    assert summary.done == len(paths) - 1
    assert sorted(p.name for p in out.iterdir()) == sorted(p.with_suffix(".txt").name for p in paths[1:])
