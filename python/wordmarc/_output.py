"""Output files that appear whole or not at all."""

from __future__ import annotations

import os
import tempfile
from typing import Any, Optional, Union

from .errors import FileError


def _creation_mask() -> int:
    # Reading the mask means setting it, which threads share: read it once.
    mask = os.umask(0)
    os.umask(mask)
    return mask


_MASK = _creation_mask()


class AtomicFile:
    """Writes to a temporary file beside the target and renames it into place
    when the ``with`` block ends without an exception; otherwise removes it."""

    def __init__(self, path: Union[str, "os.PathLike[str]"], temporary: Optional[str] = None) -> None:
        """temporary: the name of the temporary file, made afresh (a file left
        there by a writer that was killed is overwritten); None: a new unique
        name."""
        self.path = os.fspath(path)
        self._fd: Optional[int] = None
        self._chosen = temporary
        self._temporary = ""

    def __enter__(self) -> "AtomicFile":
        folder, base = os.path.split(self.path)
        try:
            if self._chosen is not None:
                self._temporary = self._chosen
                self._fd = os.open(self._chosen, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
            else:
                self._fd, self._temporary = tempfile.mkstemp(prefix=base + ".tmp-", dir=folder or ".")
                # mkstemp makes the file private; an output file gets the usual mode.
                os.fchmod(self._fd, 0o666 & ~_MASK)
        except OSError as exc:
            raise FileError(f"{self.path}: {exc.strerror or exc}", path=self.path) from None
        return self

    def write(self, data: bytes) -> None:
        view = memoryview(data)
        assert self._fd is not None
        try:
            while view:
                view = view[os.write(self._fd, view) :]
        except OSError as exc:
            raise FileError(f"{self.path}: {exc.strerror or exc}", path=self.path) from None

    def __exit__(self, kind: Any, value: Any, trace: Any) -> None:
        fd, self._fd = self._fd, None
        try:
            if fd is not None:
                os.close(fd)
            if kind is None:
                os.replace(self._temporary, self.path)
                self._temporary = ""
        except OSError as exc:
            raise FileError(f"{self.path}: {exc.strerror or exc}", path=self.path) from None
        finally:
            if self._temporary:
                try:
                    os.unlink(self._temporary)
                except OSError:
                    pass
