"""The filter module: the package's own copy, or another build by path."""

from __future__ import annotations

import ctypes
import errno
import os
import threading
from typing import Dict, Optional, Union

from . import _native
from .errors import Error, FileError, ModuleLoadError, NotADocumentError

PathLike = Union[str, "os.PathLike[str]"]


def raise_for(
    status: int, error: _native.wmh_error, *, path: Optional[str] = None, library_name: Optional[str] = None
) -> None:
    """Raises the exception for a failed host-library call.  The message names
    path, in place of library_name, the name the library gave the file."""
    if status >= 0:
        return
    message = error.message.decode("utf-8", "replace") or _status_text(status)
    if path is not None:
        if library_name and library_name != path and message.startswith(library_name + ": "):
            message = path + message[len(library_name) :]
        elif path not in message:
            message = f"{path}: {message}"
    if status == _native.WMH_ERR_NOT_A_DOCUMENT:
        raise NotADocumentError(message, path=path, code=status)
    if status == _native.WMH_ERR_FILE or status == _native.WMH_ERR_OUTPUT:
        raise FileError.of(message, path=path, code=status, errno=_errno_of(message)) from None
    if status == _native.WMH_ERR_MODULE:
        raise ModuleLoadError(message, path=path, code=status)
    raise Error(message, path=path, code=status)


def _errno_of(message: str) -> Optional[int]:
    """The system's error behind a library message ("x.wm: No such file or
    directory"): the library names the reason in the system's own words."""
    if message.endswith(": is a directory"):
        return errno.EISDIR
    for code in sorted(errno.errorcode):
        text = os.strerror(code)
        if message.endswith(": " + text) or (": " + text + " (") in message:
            return code
    return None


def _status_text(status: int) -> str:
    return str(_native.library().wmh_status_text(status).decode("utf-8", "replace"))


class Module:
    """A loaded build of the WordMARC filter module, ``libwordmarc.so``.

    ``Module()`` is the copy the package carries; ``Module(path)`` loads
    another build, with its own handle, so that two builds can be used side by
    side.  Every function that reads documents takes ``module=`` (a
    :class:`Module` or a path) and uses the package's copy when it is None.
    A module stays loaded for as long as the object lives.
    """

    def __init__(self, path: Optional[PathLike] = None) -> None:
        lib = _native.library()
        wanted = os.fspath(path) if path is not None else str(_native.MODULE_LIBRARY)
        handle = ctypes.c_void_p()
        error = _native.wmh_error()
        status = lib.wmh_module_load(os.fsencode(wanted), ctypes.byref(handle), ctypes.byref(error))
        if status != _native.WMH_OK:
            message = error.message.decode("utf-8", "replace") or _status_text(status)
            if wanted not in message:
                message = f"{wanted}: {message}"
            raise ModuleLoadError(message, path=wanted, code=status)
        self._handle = handle
        self._lib = lib
        identity = _native.wmh_module_identity()
        lib.wmh_module_identity_of(handle, ctypes.byref(identity))
        self.path: str = os.fsdecode(lib.wmh_module_path(handle))
        """Where the module was loaded from."""
        self.version: str = lib.wmh_module_version_text(handle).decode("utf-8", "replace")
        """The module's version text, such as ``ZAB_VER=8.5.4.7.1808200001``."""
        self.identifier: int = identity.module_id
        """The module's identifier (1018), -1 when it does not answer."""
        self.format_id: int = identity.format_id
        """The identity record's format identifier (120)."""
        self.format_name: str = identity.format_name.decode("latin-1")
        """The identity record's format name (``WORDMARC``)."""
        self.build_stamp: str = identity.build_stamp.decode("latin-1")
        """When the module was built, ``Mmm dd yyyy hh:mm:ss``."""

    def __repr__(self) -> str:
        return f"<wordmarc.Module {self.path!r} {self.version}>"

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            self._lib.wmh_module_free(handle)
            self._handle = ctypes.c_void_p()

    def set_buffer_kb(self, kilobytes: Optional[int]) -> None:
        """Sets the module's input buffer (global option 112) for documents
        opened from now on; None restores the module's default of 2048 bytes.

        The option store is shared by the whole process: threads that read
        documents at the same time should use one size.
        """
        value = 0 if kilobytes is None else int(kilobytes)
        if kilobytes is not None and not 1 <= value <= 1048576:
            raise ValueError(f"buffer_kb must be 1 to 1048576, not {kilobytes!r}")
        error = _native.wmh_error()
        status = self._lib.wmh_module_set_buffer_kb(self._handle, value, ctypes.byref(error))
        raise_for(status, error, path=self.path)

    @property
    def handle(self) -> ctypes.c_void_p:
        """The library's wmh_module pointer (for the package's own use)."""
        return self._handle


_modules: Dict[str, Module] = {}
_modules_lock = threading.Lock()


def get_module(module: Union[Module, PathLike, None] = None) -> Module:
    """The module to read with: ``module`` itself, the build at a path (loaded
    once per process), or the package's own copy when None."""
    if isinstance(module, Module):
        return module
    key = os.path.abspath(os.fspath(module)) if module is not None else ""
    with _modules_lock:
        found = _modules.get(key)
        if found is None:
            found = Module(key or None)
            _modules[key] = found
        return found
