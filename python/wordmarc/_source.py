"""Where a document's bytes come from: a path, bytes in memory, or a file object.

Each run of the module gets a file object of the host library's own, so that
a document can be converted while its paragraphs are being pulled.  The host
library tells page breaks from paragraph breaks by the byte behind the
module's position, which it can see for files and memory but not through a
caller's stream; a file object is therefore read through its descriptor when
it is a regular file, and read into memory otherwise, so that every kind of
source gives the same result.
"""

from __future__ import annotations

import ctypes
import io
import os
import stat
from typing import Any, Optional, Union

from . import _native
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


class PathSource(Source):
    def __init__(self, path: Union[str, "os.PathLike[str]", bytes]) -> None:
        self._encoded = os.fsencode(path)
        self.name = self.library_name = os.fsdecode(self._encoded)
        self.title = os.path.basename(self.name)

    def new_file(self) -> ctypes.c_void_p:
        return _open(_native.library().wmh_file_open, self, self._encoded)


class MemorySource(Source):
    def __init__(self, data: Buffer, name: str, title: Optional[str]) -> None:
        if isinstance(data, bytes):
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


def _read_all(fileobj: Any) -> bytes:
    # The document starts at offset 0 of the object, as with a file.
    seek = getattr(fileobj, "seek", None)
    if seek is not None:
        try:
            seek(0)
        except (OSError, ValueError, io.UnsupportedOperation):
            pass
    pieces = []
    while True:
        piece = fileobj.read(1 << 20)
        if not piece:
            break
        if not isinstance(piece, (bytes, bytearray, memoryview)):
            raise TypeError(f"the file object's read returned {type(piece).__name__}, not bytes: open it in binary mode")
        pieces.append(bytes(piece))
    return b"".join(pieces)
