"""Where a document's bytes come from: a path, bytes in memory, or a file object.

Each run of the module gets a file object of the host library's own, so that
a document can be converted while its paragraphs are being pulled.  A file
object over a regular file is read through its descriptor; another that can
seek is read through the library's caller streams, each with a position of
its own; one that cannot seek is read into memory once, so that every
reading of the document sees all of it.
"""

from __future__ import annotations

import ctypes
import io
import os
import stat
import threading
from typing import Any, Dict, Optional, Union

from . import _native
from .errors import FileError
from .module import raise_for

Buffer = Union[bytes, bytearray, memoryview]


class Source:
    """Makes host-library files over one document."""

    name: str
    """How messages name the document."""
    title: Optional[str]
    """The HTML page's default title, as the program chooses it; None: the library's."""
    library_name: str
    """How the host library names the file in its messages."""

    def new_file(self) -> ctypes.c_void_p:
        raise NotImplementedError

    def release(self, handle: Optional[ctypes.c_void_p]) -> None:
        """Frees a file new_file made."""
        _native.library().wmh_file_free(handle)

    def size(self) -> int:
        """The document's size where the library cannot know it, or -1."""
        return -1


class PathSource(Source):
    def __init__(self, path: Union[str, "os.PathLike[str]", bytes]) -> None:
        self._encoded = os.fsencode(path)
        self.name = self.library_name = os.fsdecode(self._encoded)
        self.title = os.path.basename(self.name)

    def new_file(self) -> ctypes.c_void_p:
        # To the library "-" is standard input; here a path is only a path.
        path = b"./-" if self._encoded == b"-" else self._encoded
        return _open(_native.library().wmh_file_open, self, path)


class MemorySource(Source):
    def __init__(self, data: Buffer, name: str, title: Optional[str]) -> None:
        if type(data) is bytes:  # a subclass's own length may lie: read through a view
            self._keep: Any = data
            self._address = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value
            self._size = len(data)
        else:
            view = memoryview(data).cast("B")
            if view.readonly:
                self._keep = bytes(view)
                self._address = ctypes.cast(ctypes.c_char_p(self._keep), ctypes.c_void_p).value
            else:
                # Borrowed: exporting the buffer keeps a bytearray from being resized.
                self._keep = (ctypes.c_char * len(view)).from_buffer(view)
                self._address = ctypes.addressof(self._keep)
            self._size = len(view)
        self.name = name
        self.title = title
        self.library_name = "memory"

    def new_file(self) -> ctypes.c_void_p:
        return _open(_native.library().wmh_file_from_memory, self, self._address, self._size, 0)


class DescriptorSource(Source):
    """A regular file behind a file object, read where it lies (the library
    reads at explicit offsets, so the object's own position is left alone)."""

    def __init__(self, fileobj: Any, fd: int, name: str, title: Optional[str]) -> None:
        self._fileobj = fileobj
        self._fd = fd
        self.name = name
        self.title = title
        self.library_name = f"descriptor {fd}"

    def new_file(self) -> ctypes.c_void_p:
        return _open(_native.library().wmh_file_from_fd, self, self._fd, 0)


class StreamSource(Source):
    """A file object that can seek but has no descriptor (a member of an
    archive, a decompressing reader), read through a caller stream of the
    library.  Every stream keeps its own position and seeks to it before it
    reads, under a lock, so that readings of the document may overlap."""

    def __init__(self, fileobj: Any, name: str, title: Optional[str]) -> None:
        self._fileobj = fileobj
        self._lock = threading.Lock()
        self._streams: Dict[int, _Stream] = {}
        self.name = name
        self.title = title
        self.library_name = "stream"

    def new_file(self) -> ctypes.c_void_p:
        stream = _Stream(self._fileobj, self._lock)
        handle = _open(_native.library().wmh_file_from_stream, self, ctypes.byref(stream.slots))
        assert handle.value is not None
        self._streams[handle.value] = stream
        return handle

    def size(self) -> int:
        with self._lock:
            return int(self._fileobj.seek(0, 2))

    def release(self, handle: Optional[ctypes.c_void_p]) -> None:
        # Taken out before the file is freed: another reading's file may be
        # made at the same address at once.  The callbacks live until the
        # library is done with them.
        stream = self._streams.pop(handle.value, None) if handle and handle.value else None
        _native.library().wmh_file_free(handle)
        if stream is not None and stream.failure is not None:
            raise FileError(f"{self.name}: {stream.failure}", path=self.name) from stream.failure


class _Stream:
    """The callbacks of one caller stream over a Python file object."""

    def __init__(self, fileobj: Any, lock: threading.Lock) -> None:
        self._fileobj = fileobj
        self._lock = lock
        self._position = 0
        self.failure: Optional[BaseException] = None
        self.slots = _native.wmh_stream()
        self._read = _native.STREAM_READ_FN(self.read)
        self._seek = _native.STREAM_SEEK_FN(self.seek)
        self._tell = _native.STREAM_TELL_FN(self.tell)
        self.slots.read, self.slots.seek, self.slots.tell = self._read, self._seek, self._tell

    def read(self, _context: Optional[int], buffer: int, size: int) -> int:
        try:
            with self._lock:
                self._fileobj.seek(self._position)
                data = self._fileobj.read(size)
            # Only the bytes the read really returned, whatever the object says its length is.
            chunk = bytes(data or b"")
            placed = len(chunk)
            if placed > size:
                raise ValueError(f"read({size}) returned {placed} bytes")
            if self._position + placed > _native.WMH_READ_LIMIT_DEFAULT:
                raise ValueError(f"the file object holds more than the read limit of {_native.WMH_READ_LIMIT_DEFAULT >> 20} MiB")
            ctypes.memmove(buffer, chunk, placed)
            self._position += placed
            return placed
        except BaseException as exc:  # reported by the run as a failed read, raised after it
            self.failure = self.failure or exc
            return -1

    def seek(self, _context: Optional[int], offset: int, whence: int) -> int:
        try:
            if whence == 2:
                with self._lock:
                    offset += self._fileobj.seek(0, 2)
            if offset < 0:
                return -1
            self._position = offset
            return 0
        except BaseException as exc:
            self.failure = self.failure or exc
            return -1

    def tell(self, _context: Optional[int]) -> int:
        return self._position


def _open(function: Any, source: Source, *args: Any) -> ctypes.c_void_p:
    handle = ctypes.c_void_p()
    error = _native.wmh_error()
    status = function(*args, ctypes.byref(handle), ctypes.byref(error))
    raise_for(status, error, path=source.name, library_name=source.library_name)
    return handle


def _fileobj_name(fileobj: Any) -> Optional[str]:
    name = getattr(fileobj, "name", None)
    if isinstance(name, (str, bytes)):
        return os.fsdecode(name)
    return None


def source_of(source: Any) -> Source:
    """The Source for what :func:`wordmarc.open` was given."""
    if isinstance(source, Source):
        return source
    if isinstance(source, (str, os.PathLike)):
        return PathSource(source)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return MemorySource(source, "<bytes>", None)
    if hasattr(source, "read"):
        name = _fileobj_name(source)
        title = os.path.basename(name) if name else None
        label = name or f"<{type(source).__name__}>"
        fd = _descriptor(source)
        if fd is not None:
            return DescriptorSource(source, fd, label, title)
        if isinstance(source, io.BytesIO):
            return MemorySource(source.getvalue(), label, title)
        if _seekable(source):
            return StreamSource(source, label, title)
        return MemorySource(_read_all(source), label, title)
    raise TypeError(
        "a document is a path (str or os.PathLike), bytes, or a binary file object with read, "
        f"not {type(source).__name__}"
    )


def _descriptor(fileobj: Any) -> Optional[int]:
    """The descriptor of a file object over a regular file, else None."""
    try:
        fd = int(fileobj.fileno())
        if stat.S_ISREG(os.fstat(fd).st_mode):
            return fd
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        pass
    return None


def _seekable(fileobj: Any) -> bool:
    if not hasattr(fileobj, "seek"):
        return False
    seekable = getattr(fileobj, "seekable", None)
    try:
        return bool(seekable()) if seekable is not None else True
    except (OSError, ValueError):
        return False


def _read_all(fileobj: Any) -> bytes:
    pieces = []
    total = 0
    while True:
        piece = fileobj.read(1 << 20)
        if not piece:
            break
        if not isinstance(piece, (bytes, bytearray, memoryview)):
            raise TypeError(f"the file object's read returned {type(piece).__name__}, not bytes: open it in binary mode")
        pieces.append(bytes(piece))
        total += len(pieces[-1])
        if total > _native.WMH_READ_LIMIT_DEFAULT:
            raise ValueError(f"the file object holds more than the read limit of {_native.WMH_READ_LIMIT_DEFAULT >> 20} MiB")
    return b"".join(pieces)
