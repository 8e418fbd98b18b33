"""Output files that appear whole or not at all, written by the host
library's output writer (wmh_output_*): a temporary made exclusively beside
the target under an unpredictable name, renamed into place relative to the
folder's descriptor, links followed only when nobody but the caller could
have made them.  The package writes no file of its own."""

from __future__ import annotations

import ctypes
import os
from typing import Any, Optional, Sequence, Tuple, Union

from . import _native
from .errors import FileError


def escape_name(name: Union[str, bytes]) -> str:
    """name as a terminal or a log may show it: control characters escaped
    as ``ls -b`` does (C0, DEL, C1 also in UTF-8, bytes that are no UTF-8)."""
    raw = os.fsencode(name)
    lib = _native.library()
    size = lib.wmh_escape_name(raw, len(raw), None, 0)
    buffer = ctypes.create_string_buffer(size + 1)
    lib.wmh_escape_name(raw, len(raw), buffer, size + 1)
    return buffer.raw[:size].decode("utf-8", "replace")


class AtomicFile:
    """Writes the output at path; put in place when the ``with`` block ends
    without an exception, else its temporary is removed."""

    def __init__(
        self,
        path: Union[str, "os.PathLike[str]"],
        *,
        new_mode: int = 0,
        protect: Sequence[Tuple[int, int]] = (),
        batch: bool = False,
        sweep: bool = False,
        below: Optional[str] = None,
    ) -> None:
        """new_mode: a new file's permission bits before the umask (0: 0666);
        protect: (device, inode) of files never to replace; batch: a link at
        the output's name fails it and missing folders are made; below: path
        is relative to this folder, inside which no link is followed."""
        self.path = os.fspath(path)
        self._shown = self.path if below is None else os.path.join(below, self.path)
        self._handle = ctypes.c_void_p()
        self._ids = (_native.wmh_file_id * max(1, len(protect)))(*[_native.wmh_file_id(d, i) for d, i in protect])
        self._options = _native.wmh_output_options()
        self._options.struct_size = ctypes.sizeof(self._options)
        self._options.flags = (
            (_native.WMH_OUTPUT_NO_FINAL_LINK | _native.WMH_OUTPUT_MAKE_FOLDERS if batch else 0)
            | (_native.WMH_OUTPUT_SWEEP if sweep else 0)
        )
        self._options.new_mode = new_mode & 0o777
        self._options.below = os.fsencode(below) if below is not None else None
        self._options.protect = self._ids
        self._options.protect_count = len(protect)

    def _raise(self, error: Any) -> None:
        message = error.message.decode("utf-8", "replace")
        raise FileError(message or f"{self._shown}: cannot be written", path=self._shown)

    def __enter__(self) -> "AtomicFile":
        error = _native.wmh_error()
        status = _native.library().wmh_output_open(
            os.fsencode(self.path), ctypes.byref(self._options), ctypes.byref(self._handle), ctypes.byref(error)
        )
        if status != _native.WMH_OK:
            self._raise(error)
        return self

    def write(self, data: bytes) -> None:
        piece = bytes(data)  # exactly the bytes there are, whatever the object claims
        error = _native.wmh_error()
        if _native.library().wmh_output_write(self._handle, piece, len(piece), ctypes.byref(error)) != _native.WMH_OK:
            self._raise(error)

    def __exit__(self, kind: Any, value: Any, trace: Any) -> None:
        lib = _native.library()
        handle, self._handle = self._handle, ctypes.c_void_p()
        try:
            if kind is None:
                error = _native.wmh_error()
                if lib.wmh_output_commit(handle, ctypes.byref(error)) != _native.WMH_OK:
                    self._raise(error)
            else:
                lib.wmh_output_abort(handle)
        finally:
            lib.wmh_output_free(handle)
