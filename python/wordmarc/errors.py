"""The exceptions of the package: one hierarchy under :class:`Error`."""

from __future__ import annotations

import errno as _errno
import os
from typing import Dict, Optional, Type


class Error(Exception):
    """Something went wrong reading a document or loading the module.

    ``path`` names the file the error is about (a document, or the module),
    when there is one; ``code`` is the host library's result code (negative),
    or 0 when the error was found on the Python side.  The message names the
    file as well.
    """

    def __init__(self, message: str, *, path: Optional[str] = None, code: int = 0) -> None:
        super().__init__(message)
        self.path = path
        self.code = code


class NotADocumentError(Error):
    """The file is not a WordMARC document: the module's open refused it
    (its open result, 9, is in ``open_result``)."""

    open_result = 9


class ModuleLoadError(Error):
    """The filter module or the host library cannot be loaded, or lacks an
    entry point."""


class FileError(Error, OSError):
    """A document cannot be opened or read, or an output cannot be written.

    Also an :class:`OSError` built as ``OSError(errno, strerror, filename)``:
    ``errno``, ``strerror`` and ``filename`` are set when the system gave a
    reason, and a missing file is also a :class:`FileNotFoundError`, a file
    that may not be read a :class:`PermissionError` (see :meth:`of`).
    """

    def __init__(
        self, message: str, *, path: Optional[str] = None, code: int = 0, errno: Optional[int] = None
    ) -> None:
        OSError.__init__(self, errno, os.strerror(errno) if errno else message, path)
        self.path = path
        self.code = code
        self.message = message
        self.args = (message,)

    def __str__(self) -> str:
        return self.message

    @staticmethod
    def of(message: str, *, path: Optional[str] = None, code: int = 0, errno: Optional[int] = None) -> "FileError":
        """The FileError for errno: a subclass that is also the OSError
        subclass Python raises for it, where there is one."""
        kind = _BY_ERRNO.get(errno or 0, FileError)
        return kind(message, path=path, code=code, errno=errno)


class MissingFileError(FileError, FileNotFoundError):
    """A file that does not exist."""


class FilePermissionError(FileError, PermissionError):
    """A file that may not be read or written."""


class FolderError(FileError, IsADirectoryError):
    """A folder where a file was wanted."""


_BY_ERRNO: Dict[int, Type[FileError]] = {
    _errno.ENOENT: MissingFileError,
    _errno.EACCES: FilePermissionError,
    _errno.EPERM: FilePermissionError,
    _errno.EISDIR: FolderError,
}


class BatchInterrupted(KeyboardInterrupt):
    """A batch stopped by Ctrl-C or SIGTERM.  ``summary`` is the
    :class:`~wordmarc.Summary` of what was done before it stopped."""

    def __init__(self, summary: object) -> None:
        super().__init__(str(summary))
        self.summary = summary
