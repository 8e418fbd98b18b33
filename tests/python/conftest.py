"""Fixtures: the command-line program the package must agree with, the
bundled sample, and documents written from source text by ``wordmarc make``."""

from __future__ import annotations

import os
import random
import subprocess
from pathlib import Path
from typing import Callable, Dict, List

import pytest

BUILD = Path(os.environ.get("WORDMARC_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
PROGRAM = BUILD / "bin" / "wordmarc"
SAMPLE = BUILD / "samples" / "memo.wm"

# Documents that between them use every command of the source language.
SOURCES: Dict[str, str] = {
    "letter": """{# A letter with a table of figures aligned on the decimal point.}
{format tabs 30 44; align . .; spacing 1}
Dear Mr Hale,

Your order of {num 12} boxes of paper, 80 g/m{sup 2}, is on its way:
Paper{dtab}12{dtab}55.20
Carriage{dtab}{dtab}6.00
{indent 4}{on}Please pay within 30 days.{off}
{page}
Our reference: H{sub 2}O/86
""",
    "attributes": """{format tabs 8 16}
plain {on}italic{off} plain {on 7}on with a parameter{off}
{flag 0x40 B}old, {flag 0x20 U}nderlined, {flag 0x60 X} both, {framed F}ramed
{pos 12 high}{pos 3 low}{pos 7 level}
{region}a region{br} and {region}one the paragraph's end closes
{on}italic over
two paragraphs{off}
""",
    "layout": """{format tabs 5 10 20 40; margins 3 70; align , .; halflines 3}
{indent 2}two columns in
{indent 256}the widest indent
{tab}a{tab}b{dtab}1,5{dtab}2.25{tab}past the stops{tab}{tab}{tab}{tab}x
{dtab}no point{dtab}
    leading spaces, trailing spaces    
""",
    "characters": """{format spacing 2.5}
caf{lit 0xE9} {bytes 0xA3 0xFC 0xDF 0x80 0x9F 0xFF} {lit "7"} {lit {lb}} {{braces{rb}
{num -32768} {num 32767} {num 0}
control bytes {bytes 7} {bytes 6} {bytes 5} {bytes 1 2 3}
{skip this record is skipped}after the skip
""",
    "pages": """{format tabs 10}
{page}
before


{page}
{page}
after{nobreak}
""",
    "records": "{format spacing 1}\n"
    + "".join(f"word{i:04d} " for i in range(700))
    + "\n"
    + "cut{cut}here{cut}and here\n"
    + "{header 1 2}odd header{trailer 3 4}\n"
    + "{esc 20 1 2}unknown escape{esc 99 len=2}\n",
    "malformed": """{format tabs 10}
fine
{raw 0 0 0 27}
{raw 13 13 4}
still reading{nobreak}
""",
    "noformat-data": """{format sub 9 1 2 3; unused 5 6; len=40}
odd format record
""",
}


def run_program(*args: str, stdin: bytes | None = None) -> subprocess.CompletedProcess:
    return subprocess.run([str(PROGRAM), *args], input=stdin, capture_output=True, check=False)


def program_output(*args: str) -> bytes:
    done = run_program(*args)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def make(source: str, path: Path) -> Path:
    src = path.with_suffix(".wms")
    src.write_text(source, encoding="utf-8")
    done = run_program("make", str(src), "-o", str(path))
    assert done.returncode == 0, done.stderr.decode()
    return path


def random_source(rng: random.Random) -> str:
    """A document of random lines mixing text with the commands of the language."""
    words = ["alpha", "Beta", "gamma", "12.50", "3,7", "x", "\u00e9t\u00e9", "na\u00efve", "#$%&"]
    pieces = [
        lambda: rng.choice(words),
        lambda: " ",
        lambda: "{tab}",
        lambda: "{dtab}",
        lambda: "{on}" + rng.choice(words) + "{off}",
        lambda: "{sup " + rng.choice(words) + "}",
        lambda: "{sub " + rng.choice(words) + "}",
        lambda: "{flag " + rng.choice(["0x40", "0x20", "0x60"]) + " " + rng.choice("abc") + "}",
        lambda: "{framed " + rng.choice("xyz") + "}",
        lambda: "{num " + str(rng.randint(-32768, 32767)) + "}",
        lambda: "{lit " + str(rng.randint(32, 255)) + "}",
        lambda: "{indent " + str(rng.randint(1, 40)) + "}",
        lambda: "{region}",
        lambda: "{br}",
        lambda: "{bytes " + str(rng.randint(128, 255)) + "}",
    ]
    stops = sorted(rng.sample(range(1, 60), rng.randint(0, 6)))
    head = "{format " + ("tabs " + " ".join(map(str, stops)) + "; " if stops else "")
    head += "align " + " ".join(rng.choice(".,") for _ in stops) + "; " if stops else ""
    head += f"halflines {rng.randint(1, 6)}}}"
    lines = [head]
    for _ in range(rng.randint(1, 40)):
        roll = rng.random()
        if roll < 0.05:
            lines.append("{page}")
        elif roll < 0.1:
            lines.append("")
        else:
            lines.append("".join(rng.choice(pieces)() for _ in range(rng.randint(1, 25))))
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="session")
def corpus(tmp_path_factory: pytest.TempPathFactory) -> List[Path]:
    """The sample, the documents of SOURCES, a truncated copy of the sample,
    and a few dozen random documents."""
    folder = tmp_path_factory.mktemp("corpus")
    documents = [SAMPLE]
    for name, source in SOURCES.items():
        documents.append(make(source, folder / f"{name}.wm"))
    truncated = folder / "truncated.wm"
    truncated.write_bytes(SAMPLE.read_bytes()[:700])
    documents.append(truncated)
    rng = random.Random(20261223)
    for i in range(40):
        documents.append(make(random_source(rng), folder / f"random{i:02d}.wm"))
    return documents


@pytest.fixture
def make_document(tmp_path: Path) -> Callable[[str, str], Path]:
    """Writes the document of a source text: make_document(source, name)."""

    def write(source: str, name: str = "doc") -> Path:
        return make(source, tmp_path / f"{name}.wm")

    return write


def big_document(path: Path, megabytes: int) -> Path:
    """A document of at least the given size: the paragraphs of a generated
    document repeated after its one format record."""
    rng = random.Random(7)
    head = make("{format tabs 10 20 30; align . . .}\n", path.with_name("head.wm")).read_bytes()
    body_source = "{format tabs 10 20 30; align . . .}\n" + "\n".join(
        rng.choice(["", "{indent 3}", "{on}"]) + " ".join(rng.choice(["lorem", "ipsum", "dolor", "12.5{dtab}7.25"]) for _ in range(60))
        + rng.choice(["", "{off}"])
        for _ in range(200)
    ) + "\n{page}\n"
    whole = make(body_source, path.with_name("body.wm")).read_bytes()
    assert whole.startswith(head)
    body = whole[len(head) :]
    copies = megabytes * (1 << 20) // len(body) + 1
    with path.open("wb") as out:
        out.write(head)
        for _ in range(copies):
            out.write(body)
    return path


class Killer:
    """Kills, with SIGKILL, each process that is writing the output of one
    file (its temporary file is open), up to a number of times: a worker
    that dies in the middle of a conversion, as a crash or the machine's
    out-of-memory killer would end it."""

    def __init__(self, out_dir: Path, output_name: str, times: int) -> None:
        import threading

        # The whole path: other tests may be writing files of the same name.
        self.out_dir, self.prefix, self.times = out_dir, str(out_dir.resolve() / output_name) + ".wordmarc-tmp-", times
        self.kills = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self) -> "Killer":
        self._thread.start()
        return self

    def __exit__(self, *exc: object) -> None:
        self._stop.set()
        self._thread.join()

    def _holders(self) -> List[int]:
        holders = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                for fd in os.listdir(f"/proc/{pid}/fd"):
                    target = os.readlink(f"/proc/{pid}/fd/{fd}")
                    if target.startswith(self.prefix):
                        holders.append(int(pid))
                        break
            except OSError:
                continue
        return holders

    def _run(self) -> None:
        import signal
        import time

        killed: set = set()
        while not self._stop.is_set() and self.kills < self.times:
            if any(str(p.resolve()).startswith(self.prefix) for p in self.out_dir.rglob("*")):
                # A process still dying holds its files for a moment: each is killed once.
                for pid in set(self._holders()) - killed - {os.getpid()}:
                    os.kill(pid, signal.SIGKILL)
                    killed.add(pid)
                    self.kills += 1
                    break
            time.sleep(0.005)
