"""The exceptions of the package: one hierarchy under :class:`Error`."""

from __future__ import annotations

from typing import Optional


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
    Also an :class:`OSError`."""
