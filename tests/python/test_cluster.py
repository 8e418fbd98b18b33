"""convert_many on a Dask cluster: two worker processes over loopback."""

from __future__ import annotations

import sys
from pathlib import Path
from typing import Any, Iterator, List

import pytest
from batch_inputs import block_output, check_batch, make_batch
from conftest import Killer, big_document, program_output

import wordmarc

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client() -> Iterator[Any]:
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1", dashboard_address=None
    )
    with cluster, distributed.Client(cluster) as connected:
        yield connected


def test_a_few_hundred_documents_with_broken_ones(client: Any, corpus: List[Path], tmp_path: Path) -> None:
    paths, good = make_batch(corpus, tmp_path, copies=6)
    assert len(good) >= 300
    out = tmp_path / "out"
    block_output(out, "html")
    summary = wordmarc.convert_many(paths, "html", out, client=client)
    check_batch(summary, paths, good, tmp_path, out, "html")
    # The work was shared: both workers converted documents.
    loaded = client.run(lambda: "wordmarc" in sys.modules)
    assert list(loaded.values()) == [True, True]


def test_a_worker_killed_during_a_conversion(client: Any, corpus: List[Path], tmp_path: Path) -> None:
    inputs = tmp_path / "in"
    inputs.mkdir()
    paths = [big_document(inputs / "big.wm", 96)]
    for number, document in enumerate(corpus):
        paths.append(inputs / f"{number:03d}.wm")
        paths[-1].write_bytes(document.read_bytes())
    out = tmp_path / "out"
    with Killer(out, "big.txt", times=1) as killer:
        summary = wordmarc.convert_many(paths, "text", out, client=client)
    assert killer.kills == 1
    assert summary.ok, summary.problems()
    for path in paths:
        assert (out / path.with_suffix(".txt").name).read_bytes() == program_output("text", str(path)), path
    assert [p for p in out.iterdir() if ".wordmarc-tmp-" in p.name] == []
