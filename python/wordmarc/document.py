"""Documents: whole-document text, HTML, office files and printed pages, the event trace, paragraphs, identification."""

from __future__ import annotations

import codecs
import ctypes
import enum
import functools
import itertools
import os
import struct
import weakref
from typing import Any, Callable, Dict, Generator, Iterator, List, NamedTuple, Optional, Protocol, Tuple, TypeVar, Union, runtime_checkable

from . import _native
from ._output import AtomicFile
from ._source import Source, source_of
from .errors import Error
from .module import Module, PathLike, get_module, raise_for



@runtime_checkable
class Readable(Protocol):
    """A binary file object: ``read(size)`` gives bytes (``seek`` is used when it has one)."""

    def read(self, size: int = -1, /) -> bytes: ...


DocumentSource = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, Readable]
"""A path, bytes, or a binary file object with ``read`` (and ``seek``)."""

ModuleChoice = Union[Module, PathLike, None]
_Iterated = TypeVar("_Iterated", bound=Generator[Any, None, None])


@runtime_checkable
class Writable(Protocol):
    """Where :meth:`Document.write` can hand its output: a binary file object."""

    def write(self, data: bytes, /) -> Any: ...


class Style(enum.IntFlag):
    """How a run of text looks: the attributes open over it, and whether it
    lies in a region.  Test with ``Style.ITALIC in run.style``."""

    BOLD = _native.style_attribute(_native.SO_ATTRIBUTE_BOLD)
    """Attribute 2: escape 7 with flag 0x40 (one character)."""
    UNDERLINE = _native.style_attribute(_native.SO_ATTRIBUTE_UNDERLINE)
    """Attribute 3: escape 7 with flag 0x20 (one character)."""
    ITALIC = _native.style_attribute(_native.SO_ATTRIBUTE_ITALIC)
    """Attribute 4: escapes 4 (on) and 5 (off)."""
    RAISED = _native.style_attribute(_native.SO_ATTRIBUTE_RAISED)
    """Attribute 10: raised text (escape 8, position above 7)."""
    LOWERED = _native.style_attribute(_native.SO_ATTRIBUTE_LOWERED)
    """Attribute 11: lowered text (escape 8, position 6 or less)."""
    OUTLINED = _native.style_attribute(_native.SO_ATTRIBUTE_OUTLINED)
    """Attribute 12: one framed character (escape 6)."""
    REGION = _native.WMH_STYLE_REGION
    """Inside a region (escape 14 to escape 3 or the paragraph's end)."""


class Run(NamedTuple):
    """A stretch of a paragraph's text with one style."""

    text: str
    style: Style
    start: int
    """Where the run starts in the paragraph's text, in characters."""


class TabStop(NamedTuple):
    """A tab stop of the paragraph: ``position`` in twips from the left edge
    (144 twips are one column), ``kind`` plain or aligned."""

    position: int
    """Twips from the left edge (144 twips are one column)."""
    kind: str
    """``"plain"``, or ``"aligned"`` on a character (a decimal tab)."""
    align_char: Optional[str]
    """The character an aligned stop lines up on, through the character set; None for a plain stop."""
    leader: str
    """The leader character (a space)."""


class Paragraph:
    """One paragraph: a line of ``wordmarc text`` with what it looks like.

    Lengths are in twips (1440 to the inch): ``indent`` (``wordmarc text``
    makes one space of 144), ``spacing`` (240 is single) and the tab stops'
    ``position``.  ``text`` holds the printable characters and tabs, without
    the indent; ``runs`` its stretches of one :class:`Style`;
    ``page_break`` is True when a page break ended it; ``index`` counts
    from 0 in document order.

    Paragraphs compare equal when all their fields do.  The runs are made
    from the library's record when first asked for, so a reader of the text
    alone does not pay for them.
    """

    __slots__ = ("index", "text", "tab_stops", "indent", "spacing", "page_break", "_runs", "_raw_runs")

    index: int
    """From 0, in document order."""
    text: str
    """The printable characters and tabs ("\\t"), without the indent."""
    tab_stops: Tuple[TabStop, ...]
    """The tab stops in effect at the paragraph's end, by position."""
    indent: int
    """The indent in twips (``wordmarc text`` makes one space of 144)."""
    spacing: int
    """The line spacing in twips (240 is single)."""
    page_break: bool
    """True when a page break ended the paragraph."""

    def __init__(
        self,
        index: int,
        text: str,
        runs: Union[Tuple[Run, ...], bytes],
        tab_stops: Tuple[TabStop, ...] = (),
        indent: int = 0,
        spacing: int = 240,
        page_break: bool = False,
    ) -> None:
        self.index = index
        self.text = text
        self.tab_stops = tab_stops
        self.indent = indent
        self.spacing = spacing
        self.page_break = page_break
        if isinstance(runs, bytes):  # the library's wmh_text_run records
            self._runs: Optional[Tuple[Run, ...]] = None
            self._raw_runs = _batch_run_records(text, runs)
        else:
            self._runs = tuple(runs)
            self._raw_runs = b""

    @property
    def runs(self) -> Tuple[Run, ...]:
        """The text in runs of one style, in order; together they are ``text``."""
        if self._runs is None:
            self._runs = _runs(self.text, self._raw_runs)
            self._raw_runs = b""
        return self._runs

    def _fields(self) -> Tuple[Any, ...]:
        return (self.index, self.text, self.runs, self.tab_stops, self.indent, self.spacing, self.page_break)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Paragraph):
            return NotImplemented
        return self._fields() == other._fields()

    def __hash__(self) -> int:
        return hash(self._fields())

    def __repr__(self) -> str:
        names = ("index", "text", "runs", "tab_stops", "indent", "spacing", "page_break")
        shown = ", ".join(f"{name}={value!r}" for name, value in zip(names, self._fields()))
        return f"Paragraph({shown})"


class Event(NamedTuple):
    """One call of the module's output routines, or the result of one of its
    entry points (``VwStreamOpen``, ``VwStreamRead``), as ``wordmarc events``
    prints it."""

    call: str
    """The routine: ``SOEmitChar``, ``SOEmitSpecial``, ``SOEmitTabStop``,
    ``SOEmitBreak``, ``SODeclareSection``, ``SOReportFailure``,
    ``SOSetSpacing``, ``SOSetProperty``, or ``VwStreamOpen``, ``VwStreamRead``."""
    args: Tuple[int, ...] = ()
    """The routine's own arguments (``SOEmitTabStop``: kind, alignChar, leaderChar, tabPosition)."""
    answer: Optional[int] = None
    """``SOEmitBreak``: the host's answer (1 stops the read)."""
    result: Optional[int] = None
    """``VwStreamOpen`` and ``VwStreamRead``: what the entry point returned."""

    def json(self) -> str:
        """The event as the JSON line ``wordmarc events`` prints, without the newline."""
        if self.result is not None:
            return f'{{"call":"{self.call}","result":{self.result}}}'
        args = ",".join(str(a) for a in self.args)
        if self.answer is not None:
            return f'{{"call":"{self.call}","args":[{args}],"answer":{self.answer}}}'
        return f'{{"call":"{self.call}","args":[{args}]}}'


class Identity(NamedTuple):
    """What a file is, as ``wordmarc info`` reports it."""

    path: str
    """The file (or how the source is named)."""
    is_document: bool
    """Whether the module's open accepted it."""
    open_result: int
    """The open's result: 0 for a document, 9 for a file without a format record."""
    size: int
    """Bytes; -1 when not known."""
    paragraphs: int
    """Paragraph breaks (0 for a file that is not a document)."""
    page_breaks: int
    """Page breaks (0 for a file that is not a document)."""
    verdict: str = "sound"
    """The machine word of ``wordmarc info --json``: "sound", "ends inside a record",
    "does not look like a document" or "not a document"."""
    detail: str = ""
    """What gave the verdict away ("" for a sound document)."""
    message: str = ""
    """The verdict in a sentence ("ends inside a record (...)")."""
    offset: int = -1
    """Where the damage is (the record cut off); -1 nowhere in particular."""

    @property
    def sound(self) -> bool:
        """A WordMARC document that looks sound."""
        return self.verdict == "sound"


def charsets() -> Dict[str, str]:
    """The character sets for bytes 128 to 255, by name, with a description of each."""
    return {name: description for name, _alias, description in _charset_table()}


@functools.lru_cache(maxsize=1)
def _charset_table() -> Tuple[Tuple[str, str, str], ...]:
    """The library's character sets: name, other name ("" when none), description."""
    lib = _native.library()
    table = []
    index = 0
    while (name := lib.wmh_charset_name(index)) is not None:
        alias = lib.wmh_charset_alias(index) or b""
        description = lib.wmh_charset_description(index) or b""
        table.append((name.decode(), alias.decode(), description.decode()))
        index += 1
    return tuple(table)


def _is_charset(name: str) -> bool:
    return any(name == known or (alias and name == alias) for known, alias, _ in _charset_table())


class _Collector:
    def __init__(self) -> None:
        self.data = bytearray()

    def write(self, piece: bytes) -> None:
        self.data += piece


class Document:
    """A WordMARC document, opened by :func:`open`.

    Use it as a context manager, or call :meth:`close`.  Each method reads the
    document afresh through the module, so they may be called in any order and
    any number of times, and one document may be read on several threads at
    once; ``paragraphs()`` and ``events()`` read only as far as they are
    iterated.
    """

    def __init__(
        self,
        source: DocumentSource,
        *,
        charset: str = "latin1",
        expand_tabs: bool = False,
        buffer_kb: Optional[int] = None,
        module: ModuleChoice = None,
    ) -> None:
        if not _is_charset(charset):
            raise ValueError(f"unknown character set {charset!r}; choose one of {', '.join(charsets())}")
        if buffer_kb is not None and not 1 <= int(buffer_kb) <= 1048576:
            raise ValueError(f"buffer_kb must be 1 to 1048576, not {buffer_kb!r}")
        self._module = get_module(module)
        self._source: Source = source_of(source)
        self._charset = charset.encode()
        self._expand_tabs = bool(expand_tabs)
        self._buffer_kb = buffer_kb
        self._closed = False
        self._iterators: "weakref.WeakSet[Any]" = weakref.WeakSet()
        # Refuse a file that is not a document now rather than at first use.
        file = self._new_file()
        try:
            _native.library().wmh_reader_free(self._open_reader(file))
        finally:
            self._source.release(file)

    @property
    def name(self) -> str:
        """The document's path, or how the source is named (``<bytes>``)."""
        return self._source.name

    @property
    def module(self) -> Module:
        """The module that reads the document."""
        return self._module

    def __repr__(self) -> str:
        state = " closed" if self._closed else ""
        return f"<wordmarc.Document {self.name!r}{state}>"

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Ends the paragraph and event iterators still open; the document
        cannot be read afterwards.  A file object given to :func:`open` is
        not closed."""
        self._closed = True
        for iterator in list(self._iterators):
            iterator.close()

    @property
    def closed(self) -> bool:
        """True after :meth:`close`."""
        return self._closed

    def text(self) -> str:
        """The document as plain text, exactly what ``wordmarc text`` prints
        with the same options: a line per paragraph, the indent as spaces."""
        return self._collect(_native.WMH_FORMAT_TEXT, None, _decode)

    def html(self, title: Optional[str] = None) -> str:
        """The document as a standalone HTML5 page, exactly what ``wordmarc
        html`` prints; the title is the file's name unless given."""
        return self._collect(_native.WMH_FORMAT_HTML, title, _decode)

    def odt(self, title: Optional[str] = None) -> bytes:
        """The document as an OpenDocument text file, the bytes ``wordmarc
        odt`` writes; the title in its metadata is the file's name unless
        given."""
        return self._collect(_native.WMH_FORMAT_ODT, title, bytes)

    def docx(self, title: Optional[str] = None) -> bytes:
        """The document as an Office Open XML file, the bytes ``wordmarc
        docx`` writes; the title in its metadata is the file's name unless
        given."""
        return self._collect(_native.WMH_FORMAT_DOCX, title, bytes)

    def pdf(self, title: Optional[str] = None, *, paper: Optional[str] = None) -> bytes:
        """The document as printed pages in a PDF, the bytes ``wordmarc pdf``
        writes: the columns of ``text --expand-tabs`` on the document's line
        length in an embedded monospaced face, a page per page break, the
        text selectable.  ``paper`` is ``"a4"`` or ``"letter"``; None takes
        the locale's (LC_PAPER), A4 without one.  The title in its metadata
        is the file's name unless given."""
        return self._collect(_native.WMH_FORMAT_PDF, title, bytes, _pages(_native.WMH_FORMAT_PDF, paper, None, None))

    def png(self, page: int = 1, width: int = 800, *, paper: Optional[str] = None) -> bytes:
        """One page of the printed document as a PNG image, the bytes
        ``wordmarc png --page PAGE --width WIDTH`` writes: ``page`` counts
        from 1, ``width`` is 1 to 4096 pixels (128 makes a thumbnail) and the
        height follows the paper.  The document is read only as far as that
        page; a page past the last raises :class:`Error`."""
        return self._collect(_native.WMH_FORMAT_PNG, None, bytes, _pages(_native.WMH_FORMAT_PNG, paper, page, width))

    def convert(
        self,
        to: str = "text",
        *,
        title: Optional[str] = None,
        paper: Optional[str] = None,
        page: Optional[int] = None,
        width: Optional[int] = None,
    ) -> bytes:
        """The whole document as ``"text"``, ``"html"``, ``"events"`` (the
        JSON lines of ``wordmarc events``), UTF-8 encoded, as ``"odt"`` or
        ``"docx"`` file bytes, or as ``"pdf"`` or ``"png"`` (see :meth:`pdf`
        and :meth:`png`, whose options ``paper``, ``page`` and ``width`` are;
        other formats take none of them)."""
        fmt = _format_code(to)
        return self._collect(fmt, title, bytes, _pages(fmt, paper, page, width))

    def write(
        self,
        target: Union[PathLike, Writable],
        to: str = "text",
        *,
        title: Optional[str] = None,
        paper: Optional[str] = None,
        page: Optional[int] = None,
        width: Optional[int] = None,
    ) -> None:
        """Converts the document into ``target``, handing over the output as it
        is made: a binary file object (anything with ``write``), or a path,
        whose file appears whole or not at all (the output goes to a temporary
        file beside it, renamed into place when complete).  The options are
        those of :meth:`convert`."""
        fmt = _format_code(to)
        pages = _pages(fmt, paper, page, width)
        if isinstance(target, Writable):
            self._convert_to(fmt, title, target, pages)
            return
        with AtomicFile(target) as out:
            self._convert_to(fmt, title, out, pages)

    def _collect(
        self, fmt: int, title: Optional[str], make: "Callable[[memoryview], _Made]", pages: Optional["_Pages"] = None
    ) -> _Made:
        """The whole output made into the result: gathered by the library in
        one block and made straight from it (one copy, or a decoding); a PDF
        or PNG, whose page options only the streaming renderer takes, is
        gathered from its pieces."""
        if pages is not None:
            collected = _Collector()
            self._convert_to(fmt, title, collected, pages)
            with memoryview(collected.data) as view:
                return make(view)
        lib = _native.library()
        output = _native.wmh_buffer()
        file = self._new_file()
        try:
            options = self._convert_options(fmt, title)
            error = _native.wmh_error()
            status = lib.wmh_convert_to_buffer(
                self._module.handle, file, ctypes.byref(options), ctypes.byref(output), None, ctypes.byref(error)
            )
            raise_for(status, error, path=self.name, library_name=self._source.library_name)
            if not output.size:
                return make(memoryview(b""))
            with memoryview((ctypes.c_char * output.size).from_address(output.data)).cast("B") as view:
                return make(view)
        finally:
            lib.wmh_buffer_free(ctypes.byref(output))
            self._source.release(file)

    def _convert_to(self, fmt: int, title: Optional[str], out: Any, pages: Optional["_Pages"] = None) -> None:
        """Converts, handing the output to out.write as it is made; pages
        carries the PDF's and PNG's options."""
        lib = _native.library()
        failure: List[BaseException] = []

        def write(_context: Optional[int], address: int, size: int) -> int:
            try:
                out.write(ctypes.string_at(address, size))
                return 0
            except BaseException as exc:  # ends the conversion; raised below
                failure.append(exc)
                return 1

        callback = _native.WRITE_FN(write)
        file = self._new_file()
        try:
            error = _native.wmh_error()
            if pages is not None:
                render = self._render_options(title, pages)
                draw = lib.wmh_render_pdf if fmt == _native.WMH_FORMAT_PDF else lib.wmh_render_png
                status = draw(self._module.handle, file, ctypes.byref(render), callback, None, ctypes.byref(error))
            else:
                options = self._convert_options(fmt, title)
                status = lib.wmh_convert(self._module.handle, file, ctypes.byref(options), callback, None, None, ctypes.byref(error))
        finally:
            self._source.release(file)
        if failure:
            raise failure[0]
        raise_for(status, error, path=self.name, library_name=self._source.library_name)

    def events(self) -> Iterator[Event]:
        """The module's output-routine calls, one :class:`Event` each, the
        sequence ``wordmarc events`` prints: the open's result first, every
        character its own ``SOEmitChar``, the ``VwStreamRead`` result last.
        The module is read only as far as the iterator goes."""
        # The events come from the library in batches; chain hands out the
        # items of each at C speed.  Closing the batches' generator empties
        # the batch in hand, so that the iterator ends at once.
        return itertools.chain.from_iterable(self._track(self._event_batches()))

    def paragraphs(self) -> Iterator[Paragraph]:
        """The paragraphs one at a time, each a :class:`Paragraph` with its
        text, runs, tab stops, indent and spacing.  The module is read only
        as far as the iterator goes, so memory stays bounded by a paragraph
        whatever the document's size (a paragraph that never ends, which the
        module cannot stop inside, is held whole)."""
        return itertools.chain.from_iterable(self._track(self._paragraph_batches()))

    def identify(self) -> Identity:
        """What the document is: the open result, its size and its paragraph
        and page-break counts (see :func:`identify`)."""
        return _identify(self._module, self._source, self._new_file())

    # ---- inside

    def _new_file(self) -> ctypes.c_void_p:
        if self._closed:
            raise ValueError(f"{self.name}: the document is closed")
        if self._buffer_kb is not None:
            self._module.set_buffer_kb(self._buffer_kb)
        return self._source.new_file()

    def _convert_options(self, fmt: int, title: Optional[str]) -> _native.wmh_convert_options:
        options = _native.wmh_convert_options()
        options.format = fmt
        options.expand_tabs = int(self._expand_tabs)
        options.charset = self._charset
        chosen = title if title is not None else self._source.title
        # A name is bytes as the system gives them, whatever their encoding.
        options.title = chosen.encode("utf-8", "surrogateescape") if chosen is not None else None
        return options

    def _render_options(self, title: Optional[str], pages: "_Pages") -> _native.wmh_render_options:
        options = _native.wmh_render_options()
        options.struct_size = ctypes.sizeof(options)
        options.paper = pages.paper
        options.charset = self._charset
        chosen = title if title is not None else self._source.title
        options.title = chosen.encode("utf-8") if chosen is not None else None
        options.page = pages.page
        options.width = pages.width
        return options

    def _open_reader(self, file: ctypes.c_void_p) -> ctypes.c_void_p:
        options = _native.wmh_reader_options()
        options.charset = self._charset
        reader = ctypes.c_void_p()
        error = _native.wmh_error()
        status = _native.library().wmh_reader_open(
            self._module.handle, file, ctypes.byref(options), ctypes.byref(reader), ctypes.byref(error)
        )
        raise_for(status, error, path=self.name, library_name=self._source.library_name)
        return reader

    def _track(self, iterator: _Iterated) -> _Iterated:
        self._iterators.add(iterator)
        return iterator

    def _event_batches(self) -> Generator[List[Event], None, None]:
        lib = _native.library()
        file = self._new_file()
        reader = None
        current: List[Event] = []
        try:
            reader = self._open_reader(file)
            codes = (ctypes.c_int64 * _EVENT_BATCH)()
            calls = (_native.wmh_event * _CALL_BATCH)()
            batch = _native.wmh_event_batch()
            batch.struct_size = ctypes.sizeof(batch)
            batch.codes, batch.capacity = ctypes.addressof(codes), _EVENT_BATCH
            batch.calls, batch.call_capacity = ctypes.addressof(calls), _CALL_BATCH
            code_view = memoryview(codes).cast("B").cast("q")
            call_view = memoryview(calls).cast("B")
            error = _native.wmh_error()
            next_events = lib.wmh_reader_next_events
            batch_at, error_at = ctypes.byref(batch), ctypes.byref(error)
            # Every event by its code: characters as first met, the calls as
            # the batches number them.
            table = _EventTable(_char_events)
            while True:
                status = next_events(reader, batch_at, error_at)
                if status == _native.WMH_END:
                    return
                raise_for(status, error, path=self.name, library_name=self._source.library_name)
                if batch.numbers_restarted:
                    table = _EventTable(_char_events)
                if batch.call_count:
                    described = _EVENT_LAYOUT.iter_unpack(call_view[: _EVENT_SIZE * batch.call_count])
                    for number, record in enumerate(described, _native.WMH_EVENT_CALL_BASE + batch.first_call):
                        table[number] = _call_event(*record)
                current = list(map(table.__getitem__, code_view[: batch.count]))
                yield current
        finally:
            current.clear()
            lib.wmh_reader_free(reader)
            self._source.release(file)

    def _paragraph_batches(self) -> Generator[List[Paragraph], None, None]:
        lib = _native.library()
        file = self._new_file()
        reader = None
        current: List[Paragraph] = []
        try:
            reader = self._open_reader(file)
            batch = _native.wmh_paragraph_batch()
            batch.struct_size = ctypes.sizeof(batch)
            error = _native.wmh_error()
            next_paragraphs = lib.wmh_reader_next_paragraphs
            string_at = ctypes.string_at
            batch_at, error_at = ctypes.byref(batch), ctypes.byref(error)
            unpack = _BATCH_PARAGRAPH_LAYOUT.iter_unpack
            new = object.__new__
            tab_sets: Dict[bytes, Tuple[TabStop, ...]] = {}

            def tab_stops_of(key: bytes) -> Tuple[TabStop, ...]:
                if not key:
                    return ()
                found = tab_sets.get(key)
                if found is None:
                    if len(tab_sets) > 256:
                        tab_sets.clear()
                    found = tab_sets[key] = _tab_stops(key)
                return found
            while True:
                status = next_paragraphs(reader, batch_at, error_at)
                if status == _native.WMH_END:
                    return
                raise_for(status, error, path=self.name, library_name=self._source.library_name)
                text = string_at(batch.text, batch.text_size).decode("utf-8") if batch.text_size else ""
                runs = string_at(batch.runs, _BATCH_RUN_SIZE * batch.run_count) if batch.run_count else b""
                stops = string_at(batch.tab_stops, _TAB_STOP_SIZE * batch.tab_stop_count) if batch.tab_stop_count else b""
                entries = string_at(batch.paragraphs, _BATCH_PARAGRAPH_SIZE * batch.paragraph_count)
                if _batches is not None:
                    current = _batches.paragraphs(entries, text, runs, stops, Paragraph, tab_stops_of)
                    yield current
                    continue
                current = []
                append = current.append
                tabs: Tuple[TabStop, ...] = ()
                tabs_at = -1
                for (index, _offset, _size, start, length, first_run, run_count, first_stop, stop_count, indent, spacing,
                     _end, page_break, _left, _right) in unpack(entries):
                    if not stop_count:
                        tabs = ()
                        tabs_at = -1
                    elif first_stop != tabs_at:  # the paragraphs of a batch in a row share their stops
                        key = stops[_TAB_STOP_SIZE * first_stop : _TAB_STOP_SIZE * (first_stop + stop_count)]
                        tabs, tabs_at = tab_stops_of(key), first_stop
                    paragraph = new(Paragraph)
                    paragraph.index = index
                    paragraph.text = text[start : start + length]
                    paragraph.tab_stops = tabs
                    paragraph.indent = indent
                    paragraph.spacing = spacing
                    paragraph.page_break = bool(page_break)
                    paragraph._runs = None
                    paragraph._raw_runs = runs[_BATCH_RUN_SIZE * first_run : _BATCH_RUN_SIZE * (first_run + run_count)]
                    append(paragraph)
                yield current
        finally:
            current.clear()
            lib.wmh_reader_free(reader)
            self._source.release(file)


_EVENT_LAYOUT = struct.Struct("@ii4iPNiiii")
_EVENT_SIZE = _EVENT_LAYOUT.size
_RUN_LAYOUT = struct.Struct("@III")
_BATCH_RUN_LAYOUT = struct.Struct("@IIIII")
_BATCH_RUN_SIZE = _BATCH_RUN_LAYOUT.size
_BATCH_PARAGRAPH_LAYOUT = struct.Struct("@qNNNNNNNNiiiiii")
_BATCH_PARAGRAPH_SIZE = _BATCH_PARAGRAPH_LAYOUT.size
_TAB_STOP_LAYOUT = struct.Struct("@iiiIi")
_TAB_STOP_SIZE = _TAB_STOP_LAYOUT.size
# Events a batch: enough that the call per batch costs nothing beside them,
# few enough that the codes stay in the processor's cache.
_EVENT_BATCH = 1 << 15
_CALL_BATCH = 256
_names: Dict[int, str] = {}
_FORMATS = {
    "text": _native.WMH_FORMAT_TEXT,
    "html": _native.WMH_FORMAT_HTML,
    "events": _native.WMH_FORMAT_EVENTS,
    "odt": _native.WMH_FORMAT_ODT,
    "docx": _native.WMH_FORMAT_DOCX,
    "pdf": _native.WMH_FORMAT_PDF,
    "png": _native.WMH_FORMAT_PNG,
}
_Made = TypeVar("_Made")


def _decode(view: memoryview) -> str:
    return codecs.utf_8_decode(view, "strict", True)[0]


_PAPERS = {"a4": _native.WMH_PAPER_A4, "letter": _native.WMH_PAPER_LETTER}
_INT32_MAX = (1 << 31) - 1


class _Pages(NamedTuple):
    """The options of a PDF or a PNG, as the library takes them."""

    paper: int
    page: int
    width: int


def _format_code(to: str) -> int:
    try:
        return _FORMATS[to]
    except KeyError:
        raise ValueError(f"cannot convert to {to!r}: choose {', '.join(_FORMATS)}") from None


class _StyleTable(Dict[int, Style]):
    """Styles by their bits, each made when first met."""

    def __missing__(self, bits: int) -> Style:
        style = self[bits] = Style(bits)
        return style


_styles = _StyleTable()


def _pages(fmt: int, paper: Optional[str], page: Optional[int], width: Optional[int]) -> Optional[_Pages]:
    """The page options of a PDF or PNG; None for the other formats, which take none."""
    if fmt not in (_native.WMH_FORMAT_PDF, _native.WMH_FORMAT_PNG):
        if paper is not None or page is not None or width is not None:
            raise ValueError("paper, page and width are options of pdf and png only")
        return None
    if fmt == _native.WMH_FORMAT_PDF and (page is not None or width is not None):
        raise ValueError("page and width are options of png only: a PDF has every page")
    if paper is None:
        paper_code = _native.WMH_PAPER_DEFAULT
    elif isinstance(paper, str) and paper.lower() in _PAPERS:
        paper_code = _PAPERS[paper.lower()]
    else:
        raise ValueError(f"unknown paper {paper!r}: choose a4 or letter")
    # 0 means the library's default in either field: only counts from 1 are passed on.
    for name, value in (("page", page), ("width", width)):
        if value is not None and (isinstance(value, bool) or not isinstance(value, int) or not 1 <= value <= _INT32_MAX):
            raise ValueError(f"{name} must be a whole number from 1, not {value!r}")
    return _Pages(paper_code, page or 0, width or 0)


def render_available() -> bool:
    """Whether the host library was built with the PDF and PNG renderer;
    without it :meth:`Document.pdf` and :meth:`Document.png` raise :class:`Error`."""
    return bool(_native.library().wmh_render_available())



def _event_name(routine: int) -> str:
    name = _names.get(routine)
    if name is None:
        name = _names[routine] = _native.library().wmh_event_name(routine).decode()
    return name


# Events are immutable: one object per character code serves every occurrence.
_char_events: Dict[int, Event] = {}


class _EventTable(Dict[int, Event]):
    """A reader's events by the codes of its batches: a character's made when
    first met (and kept for every document), the calls entered as the
    batches describe them."""

    def __missing__(self, code: int) -> Event:
        if code >= _native.WMH_EVENT_CALL_BASE:
            raise Error(f"the library handed out call number {code - _native.WMH_EVENT_CALL_BASE} before describing it")
        event = _char_events.get(code)
        if event is None:
            event = _char_events[code] = Event("SOEmitChar", (code,))
        self[code] = event
        return event


def _call_event(
    routine: int, count: int, a0: int, a1: int, a2: int, a3: int, _chars: int, _char_count: int, answer: int,
    _kind: int, result: int, _position: int,
) -> Event:
    if routine >= _native.WMH_CALL_STREAM_OPEN:
        return Event(_event_name(routine), (), None, result)
    args = (a0, a1, a2, a3)[:count]
    return Event(_event_name(routine), args, answer if routine == _native.SO_EMIT_BREAK else None)


try:  # built with the package when Python's headers were at hand
    from . import _batches
except ImportError:  # the same paragraphs and runs, made in Python
    _batches = None  # type: ignore[assignment]


def _make_style(bits: int) -> Style:
    return _styles[bits]


def _runs_in_python(text: str, raw: bytes) -> Tuple[Run, ...]:
    """The runs of the library's wmh_batch_run records: their character
    offsets slice the text."""
    new, styles = tuple.__new__, _styles
    return tuple([new(Run, (text[start : start + length], styles[bits], start))
                  for _offset, _length, bits, start, length in _BATCH_RUN_LAYOUT.iter_unpack(raw)])


_runs: Callable[[str, bytes], Tuple[Run, ...]] = (
    _runs_in_python if _batches is None else functools.partial(_batches.runs, Run, _styles, _make_style)
)


def _batch_run_records(text: str, raw: bytes) -> bytes:
    """wmh_text_run records, whose offsets count UTF-8 bytes, as
    wmh_batch_run records with the characters counted too."""
    data = text.encode("utf-8")
    records = bytearray()
    start = 0
    for offset, length, bits in _RUN_LAYOUT.iter_unpack(raw):
        characters = len(data[offset : offset + length].decode("utf-8"))
        records += _BATCH_RUN_LAYOUT.pack(offset, length, bits, start, characters)
        start += characters
    return bytes(records)


def _tab_stops(raw: bytes) -> Tuple[TabStop, ...]:
    stops = []
    for kind, position, _byte, align_char, leader in _TAB_STOP_LAYOUT.iter_unpack(raw):
        aligned = kind == _native.SO_TAB_ALIGNED
        stops.append(
            TabStop(position, "aligned" if aligned else "plain", chr(align_char) if aligned and align_char else None, chr(leader))
        )
    return tuple(stops)


def _identify(module: Module, source: Source, file: ctypes.c_void_p) -> Identity:
    """Identifies the document in file, which it frees."""
    lib = _native.library()
    try:
        found = _native.wmh_verdict()
        found.struct_size = ctypes.sizeof(found)
        error = _native.wmh_error()
        status = lib.wmh_examine(module.handle, file, 0, ctypes.byref(found), ctypes.byref(error))
    finally:
        source.release(file)
    raise_for(status, error, path=source.name, library_name=source.library_name)
    size = found.size if found.size >= 0 else source.size()
    is_document = found.open_result == _native.WM_OK
    return Identity(
        source.name,
        is_document,
        found.open_result,
        size,
        found.paragraphs if is_document else 0,
        found.page_breaks if is_document else 0,
        found.word.decode(),
        found.detail.decode("utf-8", "replace"),
        found.text.decode("utf-8", "replace"),
        found.offset,
    )


def open(
    source: DocumentSource,
    *,
    charset: str = "latin1",
    expand_tabs: bool = False,
    buffer_kb: Optional[int] = None,
    module: ModuleChoice = None,
) -> Document:
    """Opens a WordMARC document.

    ``source`` is a path (``str`` or ``os.PathLike``), ``bytes`` (or a
    ``bytearray`` or ``memoryview``), or a binary file object with ``read``;
    a document is its whole content from offset 0, and a file object over a
    regular file is read through its descriptor without moving its position.

    ``charset`` names the 8-bit character set of bytes 128 to 255 (see
    :func:`charsets`); ``expand_tabs`` makes :meth:`Document.text` put spaces
    up to the document's tab stops instead of tab characters; ``buffer_kb``
    sets the module's input buffer in kilobytes (a setting of the whole
    process, made before each read; None leaves it as it stands, the module's
    2048 bytes unless something set it); ``module`` is another build of the
    module (a :class:`Module` or a path) instead of the package's own.

    Raises :class:`NotADocumentError` for a file that is not a WordMARC
    document, :class:`FileError` for one that cannot be read,
    :class:`ModuleLoadError` when the module cannot be loaded.
    """
    return Document(source, charset=charset, expand_tabs=expand_tabs, buffer_kb=buffer_kb, module=module)


def identify(source: DocumentSource, *, module: ModuleChoice = None) -> Identity:
    """Whether a file is a WordMARC document, with the open result, its size
    and its paragraph and page-break counts, as ``wordmarc info`` prints them.

    A file that is not a document is no error here: ``is_document`` is False
    and ``open_result`` 9.  Raises :class:`FileError` when the file cannot be
    read.
    """
    found = source_of(source)
    return _identify(get_module(module), found, found.new_file())


__all__ = [
    "Document",
    "Error",
    "Event",
    "Identity",
    "Paragraph",
    "Run",
    "Style",
    "TabStop",
    "charsets",
    "identify",
    "open",
    "render_available",
]
