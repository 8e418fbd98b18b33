"""Converting many documents: a local process pool, or a Dask cluster.

The batch is the host library's, as ``wordmarc convert`` has it: the library
lists the inputs, plans every output before anything is written (collisions
and outputs that would replace an input fail from the start), converts each
planned file and writes its report line; the package only spreads the files
over processes.
"""

from __future__ import annotations

import ctypes
import enum
import math
import os
import signal
import threading
import time
from concurrent.futures import FIRST_COMPLETED, Future, ProcessPoolExecutor, wait
from concurrent.futures.process import BrokenProcessPool
from dataclasses import dataclass, field
from types import FrameType
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Set, Tuple, Union

from . import _native
from .errors import BatchInterrupted, Error
from .module import Module, PathLike, get_module, raise_for

_FORMATS = {
    "text": _native.WMH_FORMAT_TEXT,
    "html": _native.WMH_FORMAT_HTML,
    "events": _native.WMH_FORMAT_EVENTS,
    "odt": _native.WMH_FORMAT_ODT,
    "docx": _native.WMH_FORMAT_DOCX,
}
# A batch goes to a worker as one task: enough files to make the task's
# overhead small, few enough that the workers share the work evenly.
_MAX_BATCH = 64
# A file being converted when its process died is tried this many times.
_ATTEMPTS = 3
# How long a Dask cluster has to show that its workers can run the package.
_CLUSTER_CHECK_SECONDS = 30.0

Input = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Inputs = Union[Input, Iterable[Input]]


class Status(str, enum.Enum):
    """What became of one file."""

    DONE = "done"
    """Converted: the output is in place (``warning`` holds a doubt about a damaged document)."""
    FAILED = "failed"
    """Not converted; ``reason`` says why (a missing or unreadable file, an output that cannot be written)."""
    NOT_A_DOCUMENT = "not a document"
    """The module refused the file: it is not a WordMARC document."""
    SKIPPED = "skipped"
    """Its output exists and ``skip_existing`` was given."""

    @property
    def report_status(self) -> str:
        """The status of the program's report line: converted, failed or skipped."""
        return {"done": "converted", "skipped": "skipped"}.get(self.value, "failed")


@dataclass(frozen=True)
class FileResult:
    """The record of one file of a batch."""

    path: str
    """The input file (its name decoded as :func:`os.fsdecode` does)."""
    status: Status
    output: Optional[str]
    """The output file, when the status is DONE."""
    reason: Optional[str] = None
    """Why the file was not converted, or was skipped."""
    size: int = 0
    """The input's size in bytes (0 when unknown)."""
    seconds: float = 0.0
    """The time its conversion took."""
    warning: Optional[str] = None
    """A doubt about a converted document: damaged, or not looking like a document."""
    verdict: Optional[str] = None
    """The verdict's machine word, as ``wordmarc info --json`` gives it ("sound", "ends
    inside a record", "does not look like a document", "not a document"); None when
    the file was not read."""
    line: str = ""
    """Its line of the program's ``--report``: one JSON object."""

    @property
    def path_bytes(self) -> bytes:
        """The input's name as the system gives it."""
        return os.fsencode(self.path)


@dataclass(frozen=True)
class Summary:
    """What :func:`convert_many` did: a record per file, in input order."""

    results: Tuple[FileResult, ...]
    to: str
    seconds: float
    """Wall-clock time of the whole batch."""
    planned: int = -1
    """The files of the batch; more than ``len(results)`` when it was interrupted."""
    counts: Dict[Status, int] = field(init=False)

    def __post_init__(self) -> None:
        counts = {status: 0 for status in Status}
        for result in self.results:
            counts[result.status] += 1
        object.__setattr__(self, "counts", counts)
        if self.planned < 0:
            object.__setattr__(self, "planned", len(self.results))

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
    def skipped(self) -> int:
        """Files whose output existed (``skip_existing``)."""
        return self.counts[Status.SKIPPED]

    @property
    def ok(self) -> bool:
        """True when no file failed and every one was seen to."""
        return self.failed + self.not_documents == 0 and len(self.results) == self.planned

    @property
    def bytes(self) -> int:
        """Input bytes of the files converted."""
        return sum(r.size for r in self.results if r.status is Status.DONE)

    def problems(self) -> List[FileResult]:
        """The records of the files not converted (skipped ones aside)."""
        return [r for r in self.results if r.status not in (Status.DONE, Status.SKIPPED)]

    def __str__(self) -> str:
        # The program's summary line.
        line = f"converted {self.done} of {self.planned} files ({_format_bytes(self.bytes)}) in {self.seconds:.2f} s"
        replaced = sum(1 for r in self.results if r.status is Status.DONE and '"replaced":true' in r.line)
        if replaced:
            line += f"; {replaced} replaced"
        if self.skipped:
            line += f"; {self.skipped} skipped"
        failed = self.failed + self.not_documents
        if failed:
            line += f"; {failed} failed"
        return line


def _format_bytes(count: float) -> str:
    if count >= 1e6:
        return f"{count / 1e6:.1f} MB"
    if count >= 1e3:
        return f"{count / 1e3:.1f} kB"
    return f"{count:.0f} B"


@dataclass(frozen=True)
class _Job:
    index: int
    input: bytes
    output: bytes
    size: int
    replaces: bool


@dataclass(frozen=True)
class _Settings:
    format: int
    charset: str
    expand_tabs: bool
    strict: bool
    buffer_kb: Optional[int]
    module: Optional[str]
    out_dir: Optional[bytes] = None
    # The plan's inputs, packed wmh_file_id structs: no output ever replaces one.
    protect: bytes = b""


# A converted file's record, and the output it put in place as (device, inode).
_Done = Tuple[int, "FileResult", Optional[Tuple[int, int]]]


def _inputs(paths: Inputs) -> List[bytes]:
    # One str, bytes or path is one input, never a sequence of characters.
    if isinstance(paths, (str, bytes, os.PathLike)):
        return [os.fsencode(paths)]
    return [os.fsencode(path) for path in paths]


def convert_many(
    paths: Inputs,
    to: str = "text",
    out_dir: Optional[PathLike] = None,
    *,
    client: Any = None,
    workers: Optional[int] = None,
    charset: str = "latin1",
    expand_tabs: bool = False,
    strict: bool = False,
    skip_existing: bool = False,
    report: Optional[PathLike] = None,
    buffer_kb: Optional[int] = None,
    module: Union[Module, PathLike, None] = None,
    on_result: Optional[Callable[[FileResult], None]] = None,
) -> Summary:
    """Converts many documents, as ``wordmarc convert`` does, to ``"text"``,
    ``"html"``, ``"events"``, ``"odt"`` or ``"docx"`` files.

    ``paths`` is one file or folder (a ``str``, ``bytes`` or ``os.PathLike``)
    or an iterable of them; a folder's tree is searched for ``*.wm`` files
    (any case).  Names are taken as the system gives them, whatever their
    encoding.  With ``out_dir`` the outputs go under it, keeping the inputs'
    folders relative to the folder they share, else beside each input; the
    extension becomes ``.txt``, ``.html``, ``.jsonl``, ``.odt`` or ``.docx``.
    Every output is planned before the first is written: inputs that would
    write one output, and outputs that would replace an input, fail.  Each
    output appears whole or not at all.

    ``strict`` fails a document that looks damaged (else it is converted with
    a ``warning``); ``skip_existing`` leaves an input whose output exists
    alone, to resume a batch; ``report`` writes the program's report file,
    a JSON line per input.

    Without ``client`` the files are converted by a pool of ``workers`` local
    processes (default: one per processor).  With a ``dask.distributed``
    ``Client`` they are converted on its cluster, whose workers must have this
    package installed and see the same files at the same paths (checked
    before anything is sent: an :class:`Error` within a minute otherwise).

    Every file gets a :class:`FileResult`: one bad file never stops the batch,
    nor does a worker process that dies (its files are tried again).
    ``on_result`` is called with each record as it arrives.  Ctrl-C or SIGTERM
    stops the batch within about a second, leaving no temporary file and no
    child process, and raises :class:`BatchInterrupted` (a
    ``KeyboardInterrupt``) whose ``summary`` is what was done.  Returns a
    :class:`Summary`.
    """
    if to not in _FORMATS:
        raise ValueError(f"cannot convert many to {to!r}: choose {', '.join(_FORMATS)}")
    started = time.perf_counter()
    # Checks the module and the options here rather than once per file on the workers.
    chosen = get_module(module)
    module_path = None if module is None else chosen.path
    inputs = _inputs(paths)
    folder = None if out_dir is None else os.fsencode(out_dir)
    plan, protect, report_file = _plan(inputs, _FORMATS[to], folder, skip_existing, report)
    settings = _Settings(
        _FORMATS[to], charset, bool(expand_tabs), bool(strict), buffer_kb, module_path, folder, protect
    )
    results: List[Optional[FileResult]] = [planned for planned, _job in plan]
    written: List[Tuple[int, int]] = []
    jobs = [job for _planned, job in plan if job is not None]

    def record(result_list: List[_Done]) -> None:
        for index, result, output in result_list:
            results[index] = result
            if output is not None:
                written.append(output)
            if on_result is not None:
                on_result(result)

    for planned, _ in plan:
        if planned is not None and on_result is not None:
            on_result(planned)

    def summary() -> Summary:
        return Summary(tuple(r for r in results if r is not None), to, time.perf_counter() - started, len(plan))

    try:
        with _StopOnSignals():
            if jobs and client is None:
                _run_local(jobs, settings, workers, record)
            elif jobs:
                _run_dask(client, jobs, settings, record)
    except KeyboardInterrupt:
        _sweep([job for job in jobs if results[job.index] is None])
        raise BatchInterrupted(summary()) from None
    finally:
        if report_file is not None and None in results:
            report_file.abandon()
    done = summary()
    if report_file is not None:
        report_file.finish(written, "".join(r.line for r in done.results).encode("utf-8"))
    return done


class _Report:
    """The report file, opened by the library before anything is converted:
    resolved through any link, it is none of the inputs and none of the
    planned outputs, and no input (nor, at commit, any output) is replaced."""

    def __init__(self, handle: ctypes.c_void_p, path: str) -> None:
        self._handle, self._path = handle, path

    def finish(self, written: Sequence[Tuple[int, int]], data: bytes) -> None:
        lib = _native.library()
        error = _native.wmh_error()
        try:
            ids = (_native.wmh_file_id * max(1, len(written)))(*[_native.wmh_file_id(d, i) for d, i in written])
            raise_for(lib.wmh_output_protect(self._handle, ids, len(written), ctypes.byref(error)), error, path=self._path)
            raise_for(lib.wmh_output_write(self._handle, data, len(data), ctypes.byref(error)), error, path=self._path)
            raise_for(lib.wmh_output_commit(self._handle, ctypes.byref(error)), error, path=self._path)
        finally:
            self.abandon()

    def abandon(self) -> None:
        handle, self._handle = self._handle, ctypes.c_void_p()
        _native.library().wmh_output_free(handle)


def _plan(
    inputs: List[bytes], fmt: int, out_dir: Optional[bytes], skip_existing: bool, report: Optional[PathLike]
) -> Tuple[List[Tuple[Optional[FileResult], Optional[_Job]]], bytes, Optional[_Report]]:
    """The library's plan: for each file, its record when it is settled
    already (failed or skipped), else the job of converting it; the inputs
    no output may replace; the report file opened, when there is one."""
    lib = _native.library()
    array = (ctypes.c_char_p * max(1, len(inputs)))(*inputs)
    options = _native.wmh_batch_options(fmt, 1 if skip_existing else 0, out_dir)
    handle = ctypes.c_void_p()
    error = _native.wmh_error()
    raise_for(lib.wmh_batch_plan(array, len(inputs), ctypes.byref(options), ctypes.byref(handle), ctypes.byref(error)), error)
    try:
        plan: List[Tuple[Optional[FileResult], Optional[_Job]]] = []
        for index in range(lib.wmh_batch_size(handle)):
            entry = _native.wmh_batch_entry()
            raise_for(lib.wmh_batch_entry_at(handle, index, ctypes.byref(entry), ctypes.byref(error)), error)
            if entry.status == _native.WMH_BATCH_PENDING:
                plan.append((None, _Job(index, entry.input, entry.output, entry.bytes, bool(entry.replaces))))
                continue
            line = _native.wmh_buffer()
            raise_for(lib.wmh_batch_entry_line(handle, index, ctypes.byref(line), ctypes.byref(error)), error)
            try:
                text = _native.buffer_bytes(line).decode("utf-8")
            finally:
                lib.wmh_buffer_free(ctypes.byref(line))
            status = Status.SKIPPED if entry.status == _native.WMH_BATCH_SKIPPED else Status.FAILED
            reason = _naming(os.fsdecode(entry.input), os.fsdecode(entry.reason))
            plan.append((FileResult(os.fsdecode(entry.input), status, None, reason, entry.bytes, 0.0, None, None, text), None))
        count = lib.wmh_batch_inputs(handle, None, 0)
        ids = (_native.wmh_file_id * max(1, count))()
        lib.wmh_batch_inputs(handle, ids, count)
        protect = ctypes.string_at(ids, ctypes.sizeof(_native.wmh_file_id) * count)
        report_file = None
        if report is not None:
            path = os.fspath(report)
            output = ctypes.c_void_p()
            raise_for(
                lib.wmh_batch_report_open(handle, os.fsencode(path), ctypes.byref(output), ctypes.byref(error)),
                error,
                path=os.fsdecode(path),
            )
            report_file = _Report(output, os.fsdecode(path))
        return plan, protect, report_file
    finally:
        lib.wmh_batch_free(handle)


# In a worker: the library's writing of the batch being converted, made once
# (its inputs kept for quick lookup, each output folder swept once).
_writing: Optional[Tuple[Tuple[Optional[bytes], bytes], ctypes.c_void_p]] = None


def _writing_for(settings: _Settings) -> ctypes.c_void_p:
    global _writing
    key = (settings.out_dir, settings.protect)
    if _writing is not None and _writing[0] == key:
        return _writing[1]
    lib = _native.library()
    if _writing is not None:
        lib.wmh_batch_writing_free(_writing[1])
        _writing = None
    count = len(settings.protect) // ctypes.sizeof(_native.wmh_file_id)
    ids = (_native.wmh_file_id * max(1, count)).from_buffer_copy(settings.protect.ljust(ctypes.sizeof(_native.wmh_file_id)))
    options = _native.wmh_batch_writing_options(settings.out_dir, ids, count, _native.WMH_OUTPUT_SWEEP)
    handle = ctypes.c_void_p()
    error = _native.wmh_error()
    raise_for(lib.wmh_batch_writing_new(ctypes.byref(options), ctypes.byref(handle), ctypes.byref(error)), error)
    _writing = (key, handle)
    return handle


def _convert_one(job: _Job, settings: _Settings, module: Module) -> _Done:
    """Converts one planned file through the library, which writes its output
    with the one output writer, as the program's batch does."""
    lib = _native.library()
    started = time.perf_counter()
    writing = _writing_for(settings)
    entry = _native.wmh_batch_entry(job.input, job.output, b"", _native.WMH_BATCH_PENDING, int(job.replaces), job.size)
    options = _native.wmh_convert_options()
    options.format = settings.format
    options.expand_tabs = 1 if settings.expand_tabs else 0
    options.charset = settings.charset.encode()
    record = _native.wmh_batch_record()
    record.verdict.struct_size = ctypes.sizeof(_native.wmh_verdict)
    error = _native.wmh_error()
    try:
        status = lib.wmh_batch_convert(
            module.handle,
            ctypes.byref(entry),
            ctypes.byref(options),
            1 if settings.strict else 0,
            writing,
            ctypes.byref(record),
            ctypes.byref(error),
        )
        raise_for(status, error, path=os.fsdecode(job.input))
        output = (record.written.device, record.written.inode) if record.has_written else None
        return job.index, _result_of(job, record, time.perf_counter() - started), output
    finally:
        lib.wmh_batch_record_free(ctypes.byref(record))


def _result_of(job: _Job, record: _native.wmh_batch_record, seconds: float) -> FileResult:
    def text(buffer: _native.wmh_buffer) -> Optional[str]:
        data = _native.buffer_bytes(buffer)
        return os.fsdecode(data) if data else None

    verdict = record.verdict.word.decode() if record.judged else None
    if record.status == _native.WMH_BATCH_CONVERTED:
        status = Status.DONE
    elif verdict == "not a document":
        status = Status.NOT_A_DOCUMENT
    else:
        status = Status.FAILED
    output = os.fsdecode(job.output) if status is Status.DONE else None
    reason = text(record.reason)
    return FileResult(
        os.fsdecode(job.input),
        status,
        output,
        None if reason is None else _naming(os.fsdecode(job.input), reason),
        record.bytes,
        seconds,
        text(record.warning),
        verdict,
        _native.buffer_bytes(record.line).decode("utf-8"),
    )


def _naming(path: str, reason: str) -> str:
    # As every message of the package, the reason names the file; the report
    # line keeps the program's reason, beside the input.
    return reason if reason.startswith(path) else f"{path}: {reason}"


# In a process of the local pool: the shared table of the job each process is
# converting, and this process's place in it.
_progress: Optional[Tuple[Any, int]] = None
_modules: Dict[Optional[str], Module] = {}


def _start_worker(table: Any, places: Any) -> None:
    global _progress
    # The parent stops the batch on a signal and ends its workers itself.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    _progress = (table, places.get())


def _convert_batch(jobs: Sequence[_Job], settings: _Settings) -> List[_Done]:
    """Runs on a worker: converts each job of the batch."""
    module = _modules.get(settings.module)
    if module is None:
        module = _modules[settings.module] = get_module(settings.module)
        if settings.buffer_kb is not None:
            module.set_buffer_kb(settings.buffer_kb)
    done = []
    for job in jobs:
        if _progress is not None:
            _progress[0][_progress[1]] = job.index
        done.append(_convert_one(job, settings, module))
    if _progress is not None:
        _progress[0][_progress[1]] = -1
    return done


def _batches(jobs: Sequence[_Job], workers: int) -> List[List[_Job]]:
    size = max(1, min(_MAX_BATCH, math.ceil(len(jobs) / (4 * max(1, workers)))))
    return [list(jobs[i : i + size]) for i in range(0, len(jobs), size)]


def _sweep(jobs: Iterable[_Job]) -> None:
    # The temporaries of killed workers: swept from the jobs' output folders,
    # as any a gone process left, once a folder.
    for folder in {os.path.dirname(os.path.abspath(job.output)) for job in jobs}:
        _native.library().wmh_output_sweep(folder, None)


def _lost(job: _Job, why: Optional[BaseException]) -> _Done:
    _sweep([job])
    name = os.fsdecode(job.input)
    reason = f"{name}: the process converting it died ({type(why).__name__}: {why})"
    line = _failed_line(job, reason)
    return job.index, FileResult(name, Status.FAILED, None, reason, job.size, 0.0, None, None, line), None


def _failed_line(job: _Job, reason: str) -> str:
    import json

    return json.dumps(
        {"input": os.fsdecode(job.input), "output": os.fsdecode(job.output), "status": "failed", "reason": reason},
        separators=(",", ":"),
        ensure_ascii=False,
    ) + "\n"


class _StopOnSignals:
    """For the batch's duration, SIGTERM stops it as Ctrl-C does (in the main
    thread only, where Python runs signal handlers); the previous handler is
    restored after."""

    def __enter__(self) -> "_StopOnSignals":
        self._previous: Any = None
        if threading.current_thread() is threading.main_thread():
            self._previous = signal.signal(signal.SIGTERM, self._stop)
        return self

    @staticmethod
    def _stop(_number: int, _frame: Optional[FrameType]) -> None:
        raise KeyboardInterrupt

    def __exit__(self, *exc: object) -> None:
        if self._previous is not None:
            signal.signal(signal.SIGTERM, self._previous)


Recorder = Callable[[List[_Done]], None]


def _end_pool(pool: ProcessPoolExecutor) -> None:
    """Ends every process of the pool at once: the batch was interrupted."""
    processes = list(getattr(pool, "_processes", {}).values())
    for process in processes:
        process.kill()
    pool.shutdown(wait=False, cancel_futures=True)
    for process in processes:
        process.join(5)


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
    pool = ProcessPoolExecutor(size, context, _start_worker, (table, places))
    try:
        futures: Dict[Future[List[_Done]], List[_Job]] = {
            pool.submit(_convert_batch, batch, settings): batch for batch in batches
        }
        pending = set(futures)
        while pending:
            # Waits a short while at a time, so that a signal is acted on at once.
            finished, pending = wait(pending, timeout=0.1, return_when=FIRST_COMPLETED)
            for future in finished:
                try:
                    record(future.result())
                except BrokenProcessPool as exc:
                    broken = exc
                    unfinished.extend(futures[future])
    except BaseException:
        _end_pool(pool)
        raise
    pool.shutdown(wait=True)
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
        _sweep(job for job in unfinished if job.index in running)


# Run on each Dask worker before the first batch: a builtin, so that a worker
# without the package can still unpickle it and answer why.
_CLUSTER_PROBE = "__import__('wordmarc')._native.library() and __import__('wordmarc').__version__"


def _check_cluster(client: Any) -> None:
    """Fails within a minute, naming the package, unless every worker can
    import it and load its libraries."""
    answer: Dict[str, Any] = {}

    def ask() -> None:
        try:
            answer["versions"] = client.run(eval, _CLUSTER_PROBE)
        except BaseException as exc:  # reported below, in the caller's thread
            answer["error"] = exc

    asking = threading.Thread(target=ask, daemon=True)
    asking.start()
    asking.join(_CLUSTER_CHECK_SECONDS)
    if "error" in answer:
        why = answer["error"]
        raise Error(
            f"the Dask cluster's workers cannot run the wordmarc package ({type(why).__name__}: {why}); "
            "install it where the workers run"
        ) from None
    if "versions" not in answer:
        raise Error(
            f"the Dask cluster's workers did not show within {_CLUSTER_CHECK_SECONDS:.0f} s that they can "
            "import the wordmarc package; install it where the workers run"
        )
    if not answer["versions"]:
        raise Error("the Dask cluster has no workers to run the wordmarc package")


def _run_dask(client: Any, jobs: List[_Job], settings: _Settings, record: Recorder) -> None:
    import importlib

    distributed: Any = importlib.import_module("distributed")
    _check_cluster(client)

    threads = sum(client.nthreads().values()) or 1
    batches = _batches(jobs, threads)
    futures = client.map(_convert_batch, batches, settings=settings, pure=False)
    by_future = dict(zip(futures, batches))
    queue = distributed.as_completed(futures)
    try:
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
    except BaseException:
        client.cancel(list(by_future))
        raise
    # The scheduler moves the work of a worker that died to another one
    # unseen: what the dead one was writing is swept once all is done.
    _sweep(jobs)
