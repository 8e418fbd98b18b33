"""An archive migrated with the package must come out as `wordmarc convert`
makes it: the same records, the same verdicts, the same guarantees."""

from __future__ import annotations

import errno
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Dict, List

import pytest
from conftest import BUILD, PROGRAM, big_document, program_output

import wordmarc

distributed = pytest.importorskip("distributed")


def _archive(corpus: List[Path], root: Path) -> Path:
    """One archive with every kind of bad entry."""
    archive = root / "archive"
    (archive / "sub").mkdir(parents=True)
    for number, document in enumerate(corpus[:4]):
        (archive / f"{number:02d}.wm").write_bytes(document.read_bytes())
    (archive / "sub" / "00.wm").write_bytes(corpus[1].read_bytes())
    whole = corpus[0].read_bytes()
    (archive / "truncated.wm").write_bytes(whole[: len(whole) - 3])
    # A format record, then noise: the module reads it, it looks like no document.
    (archive / "random.wm").write_bytes(bytes([0, 9, 27, 0, 2, 0, 0, 0, 0]) + bytes((i * 37 + 11) % 256 for i in range(4000)))
    (archive / "notes.wm").write_text("plain text, no format record\n")
    (archive / "empty.wm").write_bytes(b"")
    os.symlink(archive / "nowhere.wm", archive / "broken.wm")
    os.symlink("loop-b.wm", archive / "loop-a.wm")
    os.symlink("loop-a.wm", archive / "loop-b.wm")
    os.mkfifo(archive / "pipe.wm")
    Path(os.fsdecode(os.fsencode(archive) + b"/caf\xe9.wm")).write_bytes(corpus[2].read_bytes())
    (archive / "upper.WM").write_bytes(corpus[3].read_bytes())
    return archive


def _program_report(args: List[str], report: Path) -> Dict[str, Dict[str, Any]]:
    subprocess.run([str(PROGRAM), "convert", *args, "--report", str(report)], capture_output=True, check=False)
    return _by_input(report.read_bytes().decode("utf-8").splitlines())


def _by_input(lines: List[str]) -> Dict[str, Dict[str, Any]]:
    records = [json.loads(line) for line in lines]
    assert len({r["input"] for r in records}) == len(records)
    return {r["input"]: r for r in records}


def _moved(expected: Dict[str, Dict[str, Any]], old: str, new: str) -> Dict[str, Dict[str, Any]]:
    """The program's records, with its output folder old renamed new."""
    moved = json.dumps(expected).replace(f'"{old}/', f'"{new}/').replace(f" {old}/", f" {new}/").replace(f"/{old}/", f"/{new}/")
    return {k: v for k, v in json.loads(moved).items()}


def _same(summary: wordmarc.Summary, expected: Dict[str, Dict[str, Any]]) -> None:
    got = _by_input([r.line for r in summary.results])
    assert got == expected
    for result in summary.results:
        assert result.status.report_status == json.loads(result.line)["status"]


@pytest.fixture(scope="module")
def client() -> Any:
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None
    )
    with cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.mark.parametrize("where", ["pool", "dask"])
def test_an_archive_gives_the_programs_report_file_by_file(
    corpus: List[Path], tmp_path: Path, where: str, request: pytest.FixtureRequest
) -> None:
    archive = _archive(corpus, tmp_path)
    expected = _program_report(["-t", "html", "-o", str(tmp_path / "by-program"), str(archive)], tmp_path / "r")
    assert len(expected) == 15  # every entry has a record, the bad ones too (cases 1, 4)
    client = request.getfixturevalue("client") if where == "dask" else None
    out = tmp_path / "by-package"
    report = tmp_path / "package-report"
    summary = wordmarc.convert_many(str(archive), "html", out, client=client, workers=2, report=report)
    expected = _moved(expected, "by-program", "by-package")
    _same(summary, expected)
    assert _by_input(report.read_bytes().decode("utf-8").splitlines()) == expected
    # Damaged and foreign files are converted with the program's warning (case 3).
    warned = {Path(r.path).name: r.warning for r in summary.results if r.warning}
    assert sorted(warned) == ["random.wm", "truncated.wm"]
    for name in ("caf\udce9.wm", "00.wm"):
        made = out / Path(name).with_suffix(".html")
        assert made.read_bytes() == (tmp_path / "by-program" / made.name).read_bytes()


def _hostile_out(root: Path, name: str) -> Path:
    """An output folder with a link planted at one output's name and a link
    in place of one folder of the tree."""
    out = root / name
    out.mkdir()
    (root / f"{name}-target").write_text("keep")
    os.symlink(root / f"{name}-target", out / "01.txt")
    (root / f"{name}-elsewhere").mkdir()
    os.symlink(root / f"{name}-elsewhere", out / "sub")
    return out


@pytest.mark.parametrize("where", ["pool", "dask"])
def test_the_writers_rules_hold_for_the_package_as_for_the_program(
    corpus: List[Path], tmp_path: Path, where: str, request: pytest.FixtureRequest
) -> None:
    archive = _archive(corpus, tmp_path)
    os.chmod(archive / "00.wm", 0o640)
    client = request.getfixturevalue("client") if where == "dask" else None
    previous = os.umask(0o027)
    try:
        expected = _program_report(["-t", "text", "-o", str(_hostile_out(tmp_path, "p")), str(archive)], tmp_path / "r")
        summary = wordmarc.convert_many(archive, "text", _hostile_out(tmp_path, "q"), client=client, workers=2)
    finally:
        os.umask(previous)
    _same(summary, _moved(expected, "p", "q"))
    for name in ("p", "q"):
        assert expected[str(archive / "01.wm")]["status"] == "failed"
        assert (tmp_path / f"{name}-target").read_text() == "keep"
        assert list((tmp_path / f"{name}-elsewhere").iterdir()) == []
        assert (tmp_path / name / "00.txt").stat().st_mode & 0o777 == 0o640 & ~0o027
    # The report through a link to a planned output: refused before anything is written.
    (tmp_path / "fresh").mkdir()
    os.symlink(tmp_path / "fresh" / "02.txt", tmp_path / "to-output")
    with pytest.raises(wordmarc.FileError, match="the report would replace"):
        wordmarc.convert_many(archive, "text", tmp_path / "fresh", workers=1, report=tmp_path / "to-output")
    assert list((tmp_path / "fresh").iterdir()) == []


def test_one_path_is_one_input(corpus: List[Path], tmp_path: Path) -> None:
    archive = _archive(corpus, tmp_path)
    for given in (str(archive), archive, os.fsencode(archive)):
        summary = wordmarc.convert_many(given, "text", tmp_path / "out", workers=1)
        assert summary.planned == 15 and all(r.path.startswith(str(archive)) for r in summary.results)
    with pytest.raises(ValueError):
        wordmarc.convert_many([], "pdf")


def test_names_that_are_not_utf8(corpus: List[Path], tmp_path: Path) -> None:
    path = os.fsencode(tmp_path) + b"/caf\xe9.wm"
    Path(os.fsdecode(path)).write_bytes(corpus[0].read_bytes())
    name = os.fsdecode(path)
    document = wordmarc.open(name)
    assert document.text().encode() == program_output("text", name)
    assert document.html().encode() == program_output("html", name)
    for kind in ("odt", "docx"):
        made = tmp_path / f"by-program.{kind}"
        subprocess.run([str(PROGRAM), kind, name, "-o", str(made)], check=True)
        assert getattr(document, kind)() == made.read_bytes()
    assert wordmarc.convert_many(name, "docx", workers=1).done == 1


def test_damaged_and_foreign_files_have_a_verdict_and_fail_when_strict(corpus: List[Path], tmp_path: Path) -> None:
    archive = _archive(corpus, tmp_path)
    listing = subprocess.run(
        [str(PROGRAM), "info", "--json", *(str(archive / n) for n in ("00.wm", "truncated.wm", "random.wm", "notes.wm", "empty.wm"))],
        capture_output=True,
        check=False,
    ).stdout.decode().splitlines()[1:]
    for line in listing:
        expected = json.loads(line)
        found = wordmarc.identify(expected["file"])
        assert (found.verdict, found.is_document, found.size) == (expected["verdict"], expected["document"], expected["size"])
        assert found.detail == expected.get("detail", found.detail)
    assert wordmarc.identify(archive / "truncated.wm").offset >= 0
    assert wordmarc.identify(archive / "empty.wm").detail == "the file is empty"
    strict = wordmarc.convert_many([archive / "truncated.wm", archive / "random.wm"], "text", tmp_path / "o", strict=True)
    assert [r.status for r in strict.results] == [wordmarc.Status.FAILED] * 2
    assert strict.results[0].reason is not None and "ends inside a record" in strict.results[0].reason


def test_a_file_error_is_the_os_error_python_raises(tmp_path: Path) -> None:
    with pytest.raises(FileNotFoundError) as missing:
        wordmarc.open(tmp_path / "missing.wm").text()
    assert isinstance(missing.value, wordmarc.FileError)
    assert (missing.value.errno, missing.value.filename) == (errno.ENOENT, str(tmp_path / "missing.wm"))
    assert missing.value.strerror == os.strerror(errno.ENOENT)
    with pytest.raises(IsADirectoryError):
        wordmarc.identify(tmp_path)
    if os.geteuid() != 0:
        blocked = tmp_path / "blocked.wm"
        blocked.write_bytes(b"x")
        blocked.chmod(0)
        with pytest.raises(PermissionError):
            wordmarc.identify(blocked)


def test_resume_collisions_and_a_folder_given_twice(corpus: List[Path], tmp_path: Path, monkeypatch: Any) -> None:
    for folder in ("a", "b"):
        (tmp_path / folder).mkdir()
        (tmp_path / folder / "memo.wm").write_bytes(corpus[0].read_bytes())
        (tmp_path / folder / "MEMO.wm").write_bytes(corpus[1].read_bytes())
    (tmp_path / "a" / "memo.wM").write_bytes(corpus[2].read_bytes())
    monkeypatch.chdir(tmp_path)
    args = ["a", str(tmp_path / "a"), "b"]
    expected = _program_report(["-t", "text", "-o", "p", *args], tmp_path / "r1")
    assert any(r["status"] == "failed" for r in expected.values())  # memo.wm and memo.wM collide
    _same(wordmarc.convert_many(args, "text", "q", workers=2), _moved(expected, "p", "q"))
    again = _program_report(["-t", "text", "-o", "p", "--skip-existing", *args], tmp_path / "r2")
    summary = wordmarc.convert_many(args, "text", "q", workers=2, skip_existing=True)
    _same(summary, _moved(again, "p", "q"))
    assert summary.skipped == sum(1 for r in again.values() if r["status"] == "skipped") > 0


def test_every_format_the_program_writes(corpus: List[Path], tmp_path: Path) -> None:
    for to, extension in (("odt", ".odt"), ("docx", ".docx"), ("events", ".jsonl")):
        summary = wordmarc.convert_many(corpus[0], to, tmp_path / to, workers=1)
        assert summary.done == 1
        made = tmp_path / to / corpus[0].with_suffix(extension).name
        subprocess.run([str(PROGRAM), "convert", "-t", to, "-o", str(tmp_path / f"p-{to}"), str(corpus[0])], check=True)
        assert made.read_bytes() == (tmp_path / f"p-{to}" / made.name).read_bytes()
    out = tmp_path / "cli.docx"
    subprocess.run([sys.executable, "-m", "wordmarc", "docx", str(corpus[0]), "-o", str(out)], check=True)
    assert out.read_bytes() == (tmp_path / "p-docx" / corpus[0].with_suffix(".docx").name).read_bytes()
    ran = subprocess.run(
        [sys.executable, "-m", "wordmarc", "convert", "-t", "odt", "-o", str(tmp_path / "m"), "--strict", str(corpus[0])],
        capture_output=True,
        check=False,
    )
    assert ran.returncode == 0 and b"converted 1 of 1 files" in ran.stderr
    info = subprocess.run([sys.executable, "-m", "wordmarc", "info", "--json", str(corpus[0])], capture_output=True, check=True)
    program = subprocess.run([str(PROGRAM), "info", "--json", str(corpus[0])], capture_output=True, check=True)
    assert info.stdout.splitlines()[1:] == program.stdout.splitlines()[1:]


_INTERRUPTED = """
import sys, wordmarc
try:
    wordmarc.convert_many(sys.argv[1], "text", sys.argv[2], workers=2)
except wordmarc.BatchInterrupted as stopped:
    print("summary:", stopped.summary, flush=True)
    sys.exit(130)
print("finished", flush=True)
"""


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_stops_a_batch_at_once(tmp_path: Path, number: int) -> None:
    inputs = tmp_path / "in"
    inputs.mkdir()
    for copy in range(6):
        big_document(inputs / f"big{copy}.wm", 48)
    out = tmp_path / "out"
    process = subprocess.Popen(
        [sys.executable, "-c", _INTERRUPTED, str(inputs), str(out)], stdout=subprocess.PIPE, cwd=BUILD
    )
    deadline = time.monotonic() + 60
    while not any(".wordmarc-tmp-" in p.name for p in out.glob("*")) and time.monotonic() < deadline:
        time.sleep(0.01)
    children = subprocess.run(["pgrep", "-P", str(process.pid)], capture_output=True).stdout.split()
    assert children, "the pool's processes were not seen"
    sent = time.monotonic()
    process.send_signal(number)
    stdout, _ = process.communicate(timeout=30)
    assert time.monotonic() - sent < 1.5
    assert process.returncode == 130, stdout
    assert stdout.startswith(b"summary: converted ") and b" files (" in stdout
    assert [p for p in out.glob("*") if ".wordmarc-tmp-" in p.name] == []
    for child in children:
        assert not Path(f"/proc/{int(child)}").exists() or b"zombie" in Path(f"/proc/{int(child)}/status").read_bytes()


def test_a_cluster_that_cannot_import_the_package(corpus: List[Path], tmp_path: Path) -> None:
    hide = tmp_path / "hide_wordmarc.py"
    hide.write_text("import sys\nsys.modules['wordmarc'] = None\n")
    cluster = distributed.LocalCluster(
        n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None, preload=[str(hide)]
    )
    with cluster, distributed.Client(cluster) as client:
        started = time.monotonic()
        with pytest.raises(wordmarc.Error, match="wordmarc package"):
            wordmarc.convert_many(corpus[0], "text", tmp_path / "out", client=client)
        assert time.monotonic() - started < 60


def test_help_states_the_units() -> None:
    import pydoc

    for thing in (wordmarc.Paragraph, wordmarc.TabStop):
        assert "twips" in pydoc.render_doc(thing)
