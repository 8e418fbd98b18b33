"""Converting many documents: a local process pool, or a Dask cluster."""

from __future__ import annotations

import enum
import math
import os
import time
from concurrent.futures import ProcessPoolExecutor, as_completed
from concurrent.futures.process import BrokenProcessPool
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Set, Tuple, Union

from . import _native
from ._output import AtomicFile
from .document import Document
from .errors import Error, NotADocumentError
from .module import Module, PathLike

_EXTENSIONS = {"text": ".txt", "html": ".html"}
# A batch goes to a worker as one task: enough files to make the task's
# overhead small, few enough that the workers share the work evenly.
_MAX_BATCH = 64
# A file being converted when its process died is tried this many times.
_ATTEMPTS = 3


class Status(str, enum.Enum):
    """What became of one file."""

    DONE = "done"
    """Converted: the output is in place."""
    FAILED = "failed"
    """Not converted; ``reason`` says why (a missing or unreadable file, an output that cannot be written)."""
    NOT_A_DOCUMENT = "not a document"
    """The module refused the file: it is not a WordMARC document."""


@dataclass(frozen=True)
class FileResult:
    """The record of one file of a batch."""

    path: str
    """The input file."""
    status: Status
    output: Optional[str]
    """The output file, when the status is DONE."""
    reason: Optional[str] = None
    """Why the file was not converted (names the file)."""
    size: int = 0
    """The input's size in bytes (0 when unknown)."""
    seconds: float = 0.0
    """The time its conversion took."""


@dataclass(frozen=True)
class Summary:
    """What :func:`convert_many` did: a record per file, in input order."""

    results: Tuple[FileResult, ...]
    to: str
    seconds: float
    """Wall-clock time of the whole batch."""
    counts: Dict[Status, int] = field(init=False)

    def __post_init__(self) -> None:
        counts = {status: 0 for status in Status}
        for result in self.results:
            counts[result.status] += 1
        object.__setattr__(self, "counts", counts)

    @property
    def done(self) -> int:
        """Files converted."""
        return self.counts[Status.DONE]

    @property
    def failed(self) -> int:
        """Files that could not be converted."""
        return self.counts[Status.FAILED]

    @property
    def not_documents(self) -> int:
        """Files that are not WordMARC documents."""
        return self.counts[Status.NOT_A_DOCUMENT]

    @property
    def ok(self) -> bool:
        """True when every file was converted."""
        return self.done == len(self.results)

    @property
    def bytes(self) -> int:
        """Input bytes of the files converted."""
        return sum(r.size for r in self.results if r.status is Status.DONE)

    def problems(self) -> List[FileResult]:
        """The records of the files not converted."""
        return [r for r in self.results if r.status is not Status.DONE]

    def __str__(self) -> str:
        line = (
            f"converted {self.done} of {len(self.results)} files ({self.bytes / 1000:.1f} kB) "
            f"in {self.seconds:.2f} s"
        )
        if self.failed:
            line += f"; {self.failed} failed"
        if self.not_documents:
            line += f"; {self.not_documents} not documents"
        return line


@dataclass(frozen=True)
class _Job:
    index: int
    input: str
    output: str
    size: int
    problem: Optional[str] = None


@dataclass(frozen=True)
class _Settings:
    to: str
    charset: str
    expand_tabs: bool
    buffer_kb: Optional[int]
    module: Optional[str]


def convert_many(
    paths: Iterable[PathLike],
    to: str = "text",
    out_dir: Optional[PathLike] = None,
    *,
    client: Any = None,
    workers: Optional[int] = None,
    charset: str = "latin1",
    expand_tabs: bool = False,
    buffer_kb: Optional[int] = None,
    module: Union[Module, PathLike, None] = None,
    on_result: Optional[Callable[[FileResult], None]] = None,
) -> Summary:
    """Converts many documents to ``"text"`` or ``"html"`` files.

    ``paths`` are files, and folders whose trees are searched for ``*.wm``
    files (any case).  With ``out_dir`` the outputs go under it (a folder's
    tree keeps its layout, a file lands at the top), else beside each input;
    the extension becomes ``.txt`` or ``.html``.  Each output appears whole
    or not at all.

    Without ``client`` the files are converted by a pool of ``workers`` local
    processes (default: one per processor).  With a ``dask.distributed``
    ``Client`` they are converted on its cluster, whose workers must have this
    package installed and see the same files at the same paths.

    Every file gets a :class:`FileResult`: done, failed with the reason, or
    not a document; one bad file never stops the batch, nor does a worker
    process that dies (its files are tried again).  ``on_result`` is called
    with each record as it arrives.  Returns a :class:`Summary`.
    """
    if to not in _EXTENSIONS:
        raise ValueError(f"cannot convert many to {to!r}: choose text or html")
    started = time.perf_counter()
    # Checks the options here rather than once per file on the workers.
    module_path = module.path if isinstance(module, Module) else (os.path.abspath(os.fspath(module)) if module else None)
    settings = _Settings(to, charset, bool(expand_tabs), buffer_kb, module_path)
    jobs = _list_jobs(paths, None if out_dir is None else os.fspath(out_dir), _EXTENSIONS[to])
    results: List[Optional[FileResult]] = [None] * len(jobs)

    def record(result_list: List[Tuple[int, FileResult]]) -> None:
        for index, result in result_list:
            results[index] = result
            if on_result is not None:
                on_result(result)

    if jobs:
        if client is None:
            _run_local(jobs, settings, workers, record)
        else:
            _run_dask(client, jobs, settings, record)
    return Summary(tuple(r for r in results if r is not None), to, time.perf_counter() - started)


def _is_document_name(name: str) -> bool:
    return name.lower().endswith(".wm")


def _walk(root: str, onerror: Callable[[OSError], None]) -> Iterable[Tuple[str, List[str]]]:
    """Each folder under root with the names of its files, without
    recursion: a tree of any depth is walked (links to folders are not
    followed)."""
    pending = [root]
    while pending:
        folder = pending.pop()
        files: List[str] = []
        try:
            with os.scandir(folder) as entries:
                for entry in entries:
                    try:
                        is_folder = entry.is_dir(follow_symlinks=False)
                    except OSError as exc:
                        onerror(exc)
                        continue
                    (pending.append(entry.path) if is_folder else files.append(entry.name))
        except OSError as exc:
            onerror(exc)
            continue
        yield folder, files


def _list_jobs(paths: Iterable[PathLike], out_dir: Optional[str], extension: str) -> List[_Job]:
    jobs: List[_Job] = []
    seen = set()
    claimed: Dict[str, str] = {}  # output, as an absolute path: the input it is for

    def add(path: str, relative: str, problem: Optional[str] = None) -> None:
        if path in seen:
            return
        seen.add(path)
        target = os.path.join(out_dir, relative) if out_dir is not None else path
        output = os.path.splitext(target)[0] + extension
        key = os.path.realpath(output)
        if problem is None and key == os.path.realpath(path):
            problem = f"{path}: its output would be the file itself"
        elif problem is None and key in claimed:
            problem = f"{path}: its output {output} is already the output of {claimed[key]}"
        claimed.setdefault(key, path)
        try:
            size = os.stat(path).st_size
        except OSError:
            size = 0
        jobs.append(_Job(len(jobs), path, output, size, problem))

    for entry in paths:
        root = os.fspath(entry)
        if os.path.isdir(root):
            found: List[str] = []
            problems: List[OSError] = []
            for folder, files in _walk(root, problems.append):
                found.extend(os.path.join(folder, f) for f in files if _is_document_name(f))
            for problem in problems:
                add(problem.filename or root, os.path.basename(root), f"{problem.filename}: cannot list the folder: {problem.strerror}")
            for path in sorted(found):
                if os.path.isfile(path):
                    add(path, os.path.relpath(path, root))
        else:
            add(root, os.path.basename(root))
    return jobs


def _convert_one(job: _Job, settings: _Settings) -> FileResult:
    started = time.perf_counter()

    def finish(status: Status, reason: Optional[str] = None) -> FileResult:
        output = job.output if status is Status.DONE else None
        return FileResult(job.input, status, output, reason, job.size, time.perf_counter() - started)

    if job.problem is not None:
        return finish(Status.FAILED, job.problem)
    try:
        folder = os.path.dirname(os.path.abspath(job.output))
        sweep = folder not in _swept
        _swept.add(folder)
        info = os.stat(job.input)
        with Document(
            job.input,
            charset=settings.charset,
            expand_tabs=settings.expand_tabs,
            buffer_kb=settings.buffer_kb,
            module=settings.module,
        ) as document, AtomicFile(
            job.output, new_mode=info.st_mode & 0o777, protect=[(info.st_dev, info.st_ino)], batch=True, sweep=sweep
        ) as out:
            document.write(out, settings.to)
    except NotADocumentError as exc:
        return finish(Status.NOT_A_DOCUMENT, str(exc))
    except Error as exc:
        return finish(Status.FAILED, str(exc))
    except OSError as exc:
        return finish(Status.FAILED, f"{exc.filename or job.output}: {exc.strerror or exc}")
    except Exception as exc:  # one bad file never stops the batch
        return finish(Status.FAILED, f"{job.input}: {type(exc).__name__}: {exc}")
    return finish(Status.DONE)


# In a process of the local pool: the shared table of the job each process is
# converting, and this process's place in it.
_progress: Optional[Tuple[Any, int]] = None


def _start_worker(table: Any, places: Any) -> None:
    global _progress
    _progress = (table, places.get())


def _convert_batch(jobs: Sequence[_Job], settings: _Settings) -> List[Tuple[int, FileResult]]:
    """Runs on a worker: converts each job of the batch."""
    done = []
    for job in jobs:
        if _progress is not None:
            _progress[0][_progress[1]] = job.index
        done.append((job.index, _convert_one(job, settings)))
    if _progress is not None:
        _progress[0][_progress[1]] = -1
    return done


def _batches(jobs: Sequence[_Job], workers: int) -> List[List[_Job]]:
    size = max(1, min(_MAX_BATCH, math.ceil(len(jobs) / (4 * max(1, workers)))))
    return [list(jobs[i : i + size]) for i in range(0, len(jobs), size)]


# The folders this process has swept of the temporaries of gone processes
# (a worker that died, a run that was killed): once each.
_swept: Set[str] = set()


def _lost(job: _Job, why: Optional[BaseException]) -> Tuple[int, FileResult]:
    # The dead worker's temporary: swept, as any a gone process left.
    _native.library().wmh_output_sweep(os.fsencode(os.path.dirname(os.path.abspath(job.output))), None)
    reason = f"{job.input}: the process converting it died ({type(why).__name__}: {why})"
    return job.index, FileResult(job.input, Status.FAILED, None, reason, job.size)


Recorder = Callable[[List[Tuple[int, FileResult]]], None]


def _run_pool(
    batches: List[List[_Job]], settings: _Settings, size: int, record: Recorder
) -> Tuple[List[_Job], Set[int], Optional[BaseException]]:
    """Converts the batches in a pool of size processes.  A process that dies
    breaks the whole pool and fails every batch not yet returned: answers
    the jobs of those, the jobs being converted at that moment, and why."""
    import multiprocessing

    context = multiprocessing.get_context()
    table = context.Array("q", [-1] * size, lock=False)
    places = context.Queue()
    for place in range(size):
        places.put(place)
    unfinished: List[_Job] = []
    broken: Optional[BaseException] = None
    with ProcessPoolExecutor(size, context, _start_worker, (table, places)) as pool:
        futures = {pool.submit(_convert_batch, batch, settings): batch for batch in batches}
        for future in as_completed(futures):
            try:
                record(future.result())
            except BrokenProcessPool as exc:
                broken = exc
                unfinished.extend(futures[future])
    return unfinished, (set(table) if broken else set()), broken


def _run_local(jobs: List[_Job], settings: _Settings, workers: Optional[int], record: Recorder) -> None:
    count = workers or os.cpu_count() or 1
    attempts: Dict[int, int] = {}
    pending = _batches(jobs, count)
    while pending:
        unfinished, running, broken = _run_pool(pending, settings, min(count, len(pending)), record)
        # The files being converted when a process died are charged an attempt
        # and tried again alone, one at a time in a process of their own, so
        # that a death is then the file's own doing.  The others just go on.
        alone = [job for job in unfinished if job.index in running]
        while alone:
            job = alone.pop()
            attempts[job.index] = attempts.get(job.index, 0) + 1
            if attempts[job.index] >= _ATTEMPTS:
                record([_lost(job, broken)])
                continue
            left, _, why = _run_pool([[job]], settings, 1, record)
            if left:
                broken = why or broken
                alone.append(job)
        pending = _batches([job for job in unfinished if job.index not in running], count)


def _run_dask(client: Any, jobs: List[_Job], settings: _Settings, record: Recorder) -> None:
    import importlib

    distributed: Any = importlib.import_module("distributed")

    threads = sum(client.nthreads().values()) or 1
    batches = _batches(jobs, threads)
    futures = client.map(_convert_batch, batches, settings=settings, pure=False)
    by_future = dict(zip(futures, batches))
    queue = distributed.as_completed(futures)
    for future in queue:
        batch = by_future.pop(future)
        try:
            record(future.result())
        except Exception as exc:
            # The scheduler has already moved the batch to other workers as
            # often as it allows; split it so that only the file that keeps
            # killing its worker is given up on.
            if len(batch) == 1:
                record([_lost(batch[0], exc)])
            else:
                for job in batch:
                    retry = client.submit(_convert_batch, [job], settings=settings, pure=False)
                    by_future[retry] = [job]
                    queue.add(retry)
        finally:
            future.release()
