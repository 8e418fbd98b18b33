"""ctypes declarations of the host library's C interface (wordmarc_host.h).

Only what the package uses is declared.  ctypes releases the GIL for the
length of every foreign call, so a conversion on one thread lets the others
run.  The struct layouts are checked against the header by the test suite.
"""

from __future__ import annotations

import ctypes
import threading
from ctypes import (
    POINTER,
    Structure,
    c_char,
    c_char_p,
    c_int,
    c_int32,
    c_int64,
    c_size_t,
    c_uint32,
    c_uint64,
    c_void_p,
)
from pathlib import Path

LIBRARY_DIR = Path(__file__).resolve().parent / "lib"
HOST_LIBRARY = LIBRARY_DIR / "libwordmarc-host.so"
MODULE_LIBRARY = LIBRARY_DIR / "libwordmarc.so"

# Results
WMH_OK = 0
WMH_END = 1
WMH_ERR_ARGUMENT = -1
WMH_ERR_NO_MEMORY = -2
WMH_ERR_MODULE = -3
WMH_ERR_FILE = -4
WMH_ERR_NOT_A_DOCUMENT = -5
WMH_ERR_OUTPUT = -6
WMH_ERR_STATE = -7
WMH_ERR_UNSUPPORTED = -8
WMH_ERR_STOPPED = -9

WMH_MESSAGE_SIZE = 512

# Break kinds
WMH_BREAK_PARAGRAPH = 1
WMH_BREAK_PAGE = 2
WMH_BREAK_END_OF_DOCUMENT = 3
WMH_BREAK_UNKNOWN = 4

WMH_CALL_STREAM_OPEN = 256
WMH_CALL_STREAM_READ = 257

WMH_FORMAT_TEXT = 1
WMH_FORMAT_HTML = 2
WMH_FORMAT_EVENTS = 3
WMH_FORMAT_ODT = 4
WMH_FORMAT_DOCX = 5
WMH_FORMAT_PDF = 6
WMH_FORMAT_PNG = 7

WMH_PAPER_DEFAULT = 0
WMH_PAPER_A4 = 1
WMH_PAPER_LETTER = 2

WMH_POLICY_DEFAULT = 0

# From wordmarc.h: the routine IDs the decoder calls and the codes they carry.
SO_EMIT_CHAR = 1
SO_EMIT_SPECIAL = 2
SO_EMIT_TAB_STOP = 4
SO_EMIT_BREAK = 5
SO_DECLARE_SECTION = 18
SO_REPORT_FAILURE = 20
SO_SET_SPACING = 33
SO_SET_PROPERTY = 141
SO_TAB_PLAIN = 1
SO_TAB_ALIGNED = 4
SO_ATTRIBUTE_BOLD = 2
SO_ATTRIBUTE_UNDERLINE = 3
SO_ATTRIBUTE_ITALIC = 4
SO_ATTRIBUTE_RAISED = 10
SO_ATTRIBUTE_LOWERED = 11
SO_ATTRIBUTE_OUTLINED = 12
WM_OK = 0
WM_OPEN_NOT_A_DOCUMENT = 9
WMH_STYLE_REGION = 1 << 20


def style_attribute(code: int) -> int:
    """WMH_STYLE_ATTRIBUTE(code)."""
    return 1 << code


class wmh_error(Structure):
    _fields_ = [("code", c_int32), ("message", c_char * WMH_MESSAGE_SIZE)]


class wmh_module_identity(Structure):
    _fields_ = [
        ("module_id", c_int32),
        ("format_id", c_int32),
        ("format_name", c_char * 16),
        ("build_stamp", c_char * 24),
    ]


class wmh_event(Structure):
    _fields_ = [
        ("routine", c_int32),
        ("arg_count", c_int32),
        ("args", c_int32 * 4),
        ("chars", c_void_p),
        ("char_count", c_size_t),
        ("answer", c_int32),
        ("break_kind", c_int32),
        ("result", c_int32),
        ("position", c_int32),
    ]


class wmh_balance(Structure):
    _fields_ = [
        ("attribute_opens", c_uint64),
        ("attribute_closes", c_uint64),
        ("attribute_closes_not_open", c_uint64),
        ("attribute_opens_while_open", c_uint64),
        ("attributes_open_at_end", c_uint32),
        ("region_begins", c_uint64),
        ("region_ends", c_uint64),
        ("region_ends_not_begun", c_uint64),
        ("region_begins_while_open", c_uint64),
        ("regions_cut_by_stops", c_uint64),
        ("region_open_at_end", c_int32),
        ("tab_sets", c_uint64),
        ("tab_set_ends", c_uint64),
        ("tab_set_ends_not_begun", c_uint64),
        ("tab_sets_not_ended", c_uint64),
        ("tab_stops_outside_sets", c_uint64),
        ("balanced", c_int32),
    ]


class wmh_run_result(Structure):
    # struct_size 0: the struct of version 1.0, which these are.
    _fields_ = [
        ("struct_size", c_uint32),
        ("open_result", c_int32),
        ("ended", c_int32),
        ("reads", c_int64),
        ("stops", c_int64),
        ("paragraphs", c_int64),
        ("page_breaks", c_int64),
        ("unknown_breaks", c_int64),
        ("wrong_user_values", c_uint64),
        ("bad_arguments", c_uint64),
        ("first_bad_call", c_char * 128),
        ("balance", wmh_balance),
    ]


class wmh_convert_options(Structure):
    # struct_size 0: the struct of version 1.0, which these are.
    _fields_ = [
        ("struct_size", c_uint32),
        ("format", c_int32),
        ("expand_tabs", c_int32),
        ("charset", c_char_p),
        ("title", c_char_p),
        ("policy", c_int32),
        ("flags", c_int32),
    ]


class wmh_render_options(Structure):
    # struct_size 0: the struct of version 1.0, which these are.
    _fields_ = [
        ("struct_size", c_uint32),
        ("paper", c_int32),
        ("charset", c_char_p),
        ("title", c_char_p),
        ("page", c_int32),
        ("width", c_int32),
    ]


class wmh_identity(Structure):
    _fields_ = [
        ("open_result", c_int32),
        ("is_document", c_int32),
        ("size", c_int64),
        ("paragraphs", c_int64),
        ("page_breaks", c_int64),
    ]


class wmh_verdict(Structure):
    _fields_ = [
        ("struct_size", c_size_t),
        ("kind", c_int32),
        ("reason", c_int32),
        ("offset", c_int64),
        ("open_result", c_int32),
        ("size", c_int64),
        ("paragraphs", c_int64),
        ("page_breaks", c_int64),
        ("word", c_char * 32),
        ("detail", c_char * 256),
        ("text", c_char * 320),
    ]


WMH_VERDICT_DOCUMENT = 0
WMH_VERDICT_DAMAGED = 1
WMH_VERDICT_NOT_A_DOCUMENT = 2

WMH_BATCH_PENDING = 0
WMH_BATCH_CONVERTED = 1
WMH_BATCH_FAILED = 2
WMH_BATCH_SKIPPED = 3


class wmh_buffer(Structure):
    _fields_ = [("data", c_void_p), ("size", c_size_t)]


class wmh_batch_options(Structure):
    _fields_ = [("format", c_int32), ("skip_existing", c_int32), ("output_folder", c_char_p)]


class wmh_batch_entry(Structure):
    _fields_ = [
        ("input", c_char_p),
        ("output", c_char_p),
        ("reason", c_char_p),
        ("status", c_int32),
        ("replaces", c_int32),
        ("bytes", c_int64),
    ]


# int32_t (*wmh_write_fn)(void *context, const char *bytes, size_t size)
WRITE_FN = ctypes.CFUNCTYPE(c_int32, c_void_p, c_void_p, c_size_t)


class wmh_file_id(Structure):
    _fields_ = [("device", c_uint64), ("inode", c_uint64)]


class wmh_batch_writing_options(Structure):
    _fields_ = [
        ("output_folder", c_char_p),
        ("protect", POINTER(wmh_file_id)),
        ("protect_count", c_size_t),
        ("flags", c_int32),
    ]


class wmh_batch_record(Structure):
    _fields_ = [
        ("status", c_int32),
        ("judged", c_int32),
        ("bytes", c_int64),
        ("line", wmh_buffer),
        ("reason", wmh_buffer),
        ("warning", wmh_buffer),
        ("verdict", wmh_verdict),
        ("has_written", c_int32),
        ("written", wmh_file_id),
    ]


class wmh_reader_options(Structure):
    _fields_ = [("charset", c_char_p), ("policy", c_int32), ("check", c_int32)]


class wmh_text_run(Structure):
    _fields_ = [("offset", c_uint32), ("length", c_uint32), ("style", c_uint32)]


class wmh_tab_stop(Structure):
    _fields_ = [
        ("kind", c_int32),
        ("position", c_int32),
        ("align_byte", c_int32),
        ("align_char", c_uint32),
        ("leader_char", c_int32),
    ]


class wmh_paragraph(Structure):
    # struct_size 0: the struct of version 1.0, which these are.
    _fields_ = [
        ("struct_size", c_uint32),
        ("index", c_int64),
        ("text", c_void_p),
        ("text_size", c_size_t),
        ("runs", c_void_p),
        ("run_count", c_size_t),
        ("tab_stops", c_void_p),
        ("tab_stop_count", c_size_t),
        ("indent", c_int32),
        ("spacing", c_int32),
        ("end", c_int32),
        ("page_break", c_int32),
        ("left_margin", c_int32),
        ("right_margin", c_int32),
    ]


WMH_EVENT_CALL_BASE = 1 << 32


class wmh_event_batch(Structure):
    _fields_ = [
        ("struct_size", c_uint32),
        ("codes", c_void_p),
        ("capacity", c_size_t),
        ("calls", c_void_p),
        ("call_capacity", c_size_t),
        ("count", c_size_t),
        ("call_count", c_size_t),
        ("first_call", c_int64),
        ("numbers_restarted", c_int32),
    ]


class wmh_batch_run(Structure):
    _fields_ = [
        ("offset", c_uint32),
        ("length", c_uint32),
        ("style", c_uint32),
        ("char_offset", c_uint32),
        ("char_length", c_uint32),
    ]


class wmh_batch_paragraph(Structure):
    _fields_ = [
        ("index", c_int64),
        ("text_offset", c_size_t),
        ("text_size", c_size_t),
        ("text_start", c_size_t),
        ("text_length", c_size_t),
        ("first_run", c_size_t),
        ("run_count", c_size_t),
        ("first_tab_stop", c_size_t),
        ("tab_stop_count", c_size_t),
        ("indent", c_int32),
        ("spacing", c_int32),
        ("end", c_int32),
        ("page_break", c_int32),
        ("left_margin", c_int32),
        ("right_margin", c_int32),
    ]


class wmh_paragraph_batch(Structure):
    _fields_ = [
        ("struct_size", c_uint32),
        ("max_paragraphs", c_size_t),
        ("paragraphs", c_void_p),
        ("paragraph_count", c_size_t),
        ("text", c_void_p),
        ("text_size", c_size_t),
        ("runs", c_void_p),
        ("run_count", c_size_t),
        ("tab_stops", c_void_p),
        ("tab_stop_count", c_size_t),
    ]


# The callbacks of wmh_stream.
STREAM_READ_FN = ctypes.CFUNCTYPE(c_int64, c_void_p, c_void_p, c_size_t)
STREAM_SEEK_FN = ctypes.CFUNCTYPE(c_int32, c_void_p, c_int64, c_int32)
STREAM_TELL_FN = ctypes.CFUNCTYPE(c_int64, c_void_p)
STREAM_CLOSE_FN = ctypes.CFUNCTYPE(None, c_void_p)


class wmh_stream(Structure):
    _fields_ = [
        ("context", c_void_p),
        ("read", STREAM_READ_FN),
        ("seek", STREAM_SEEK_FN),
        ("tell", STREAM_TELL_FN),
        ("close", STREAM_CLOSE_FN),
    ]


class wmh_output_options(Structure):
    # struct_size 0: the struct of version 1.0, which these are.
    _fields_ = [
        ("struct_size", c_uint32),
        ("flags", c_int32),
        ("new_mode", c_uint32),
        ("below", c_char_p),
        ("protect", POINTER(wmh_file_id)),
        ("protect_count", c_size_t),
    ]


# Every struct the package hands across, by its C name, for the layout check.
STRUCTS = {
    cls.__name__: cls
    for cls in (
        wmh_error,
        wmh_module_identity,
        wmh_event,
        wmh_balance,
        wmh_run_result,
        wmh_convert_options,
        wmh_render_options,
        wmh_identity,
        wmh_verdict,
        wmh_buffer,
        wmh_batch_options,
        wmh_batch_entry,
        wmh_file_id,
        wmh_batch_writing_options,
        wmh_batch_record,
        wmh_output_options,
        wmh_reader_options,
        wmh_text_run,
        wmh_tab_stop,
        wmh_paragraph,
        wmh_event_batch,
        wmh_batch_run,
        wmh_batch_paragraph,
        wmh_paragraph_batch,
        wmh_buffer,
        wmh_stream,
    )
}

WMH_OUTPUT_NO_FINAL_LINK = 1
WMH_OUTPUT_MAKE_FOLDERS = 2
WMH_OUTPUT_SWEEP = 4
WMH_READ_LIMIT_DEFAULT = 512 << 20


_PTR = c_void_p
_ERR = POINTER(wmh_error)

# name: (result type, argument types)
_SIGNATURES = {
    "wmh_version": (c_char_p, []),
    "wmh_status_text": (c_char_p, [c_int]),
    "wmh_module_load": (c_int, [c_char_p, POINTER(_PTR), _ERR]),
    "wmh_module_free": (None, [_PTR]),
    "wmh_module_path": (c_char_p, [_PTR]),
    "wmh_module_version_text": (c_char_p, [_PTR]),
    "wmh_module_identity_of": (None, [_PTR, POINTER(wmh_module_identity)]),
    "wmh_module_set_buffer_kb": (c_int, [_PTR, c_uint32, _ERR]),
    "wmh_file_open": (c_int, [c_char_p, POINTER(_PTR), _ERR]),
    "wmh_file_from_fd": (c_int, [c_int, c_int, POINTER(_PTR), _ERR]),
    "wmh_file_from_memory": (c_int, [c_void_p, c_size_t, c_int, POINTER(_PTR), _ERR]),
    "wmh_file_from_stream": (c_int, [POINTER(wmh_stream), POINTER(_PTR), _ERR]),
    "wmh_file_free": (None, [_PTR]),
    "wmh_file_size": (c_int64, [_PTR]),
    "wmh_convert": (
        c_int,
        [_PTR, _PTR, POINTER(wmh_convert_options), WRITE_FN, c_void_p, POINTER(wmh_run_result), _ERR],
    ),
    "wmh_convert_to_buffer": (
        c_int,
        [_PTR, _PTR, POINTER(wmh_convert_options), POINTER(wmh_buffer), POINTER(wmh_run_result), _ERR],
    ),
    "wmh_render_available": (c_int, []),
    "wmh_render_pdf": (c_int, [_PTR, _PTR, POINTER(wmh_render_options), WRITE_FN, c_void_p, _ERR]),
    "wmh_render_png": (c_int, [_PTR, _PTR, POINTER(wmh_render_options), WRITE_FN, c_void_p, _ERR]),
    "wmh_identify": (c_int, [_PTR, _PTR, POINTER(wmh_identity), _ERR]),
    "wmh_examine": (c_int, [_PTR, _PTR, c_int32, POINTER(wmh_verdict), _ERR]),
    "wmh_batch_plan": (c_int, [POINTER(c_char_p), c_size_t, POINTER(wmh_batch_options), POINTER(_PTR), _ERR]),
    "wmh_batch_size": (c_size_t, [_PTR]),
    "wmh_batch_entry_at": (c_int, [_PTR, c_size_t, POINTER(wmh_batch_entry), _ERR]),
    "wmh_batch_entry_line": (c_int, [_PTR, c_size_t, POINTER(wmh_buffer), _ERR]),
    "wmh_batch_free": (None, [_PTR]),
    "wmh_batch_convert": (
        c_int,
        [_PTR, POINTER(wmh_batch_entry), POINTER(wmh_convert_options), c_int32, _PTR, POINTER(wmh_batch_record), _ERR],
    ),
    "wmh_batch_record_free": (None, [POINTER(wmh_batch_record)]),
    "wmh_batch_inputs": (c_size_t, [_PTR, c_void_p, c_size_t]),
    "wmh_batch_writing_new": (c_int, [POINTER(wmh_batch_writing_options), POINTER(_PTR), _ERR]),
    "wmh_batch_writing_free": (None, [_PTR]),
    "wmh_batch_report_open": (c_int, [_PTR, c_char_p, POINTER(_PTR), _ERR]),
    "wmh_buffer_free": (None, [POINTER(wmh_buffer)]),
    "wmh_charset_name": (c_char_p, [c_size_t]),
    "wmh_charset_alias": (c_char_p, [c_size_t]),
    "wmh_charset_description": (c_char_p, [c_size_t]),
    "wmh_event_name": (c_char_p, [c_int32]),
    "wmh_reader_open": (c_int, [_PTR, _PTR, POINTER(wmh_reader_options), POINTER(_PTR), _ERR]),
    "wmh_reader_next_event": (c_int, [_PTR, POINTER(wmh_event), _ERR]),
    "wmh_reader_next_paragraph": (c_int, [_PTR, POINTER(wmh_paragraph), _ERR]),
    "wmh_reader_next_events": (c_int, [_PTR, POINTER(wmh_event_batch), _ERR]),
    "wmh_reader_next_paragraphs": (c_int, [_PTR, POINTER(wmh_paragraph_batch), _ERR]),
    "wmh_reader_free": (None, [_PTR]),
    "wmh_output_open": (c_int, [c_char_p, POINTER(wmh_output_options), POINTER(_PTR), _ERR]),
    "wmh_output_write": (c_int, [_PTR, c_void_p, c_size_t, _ERR]),
    "wmh_output_commit": (c_int, [_PTR, _ERR]),
    "wmh_output_abort": (None, [_PTR]),
    "wmh_output_free": (None, [_PTR]),
    "wmh_output_sweep": (c_int, [c_char_p, _ERR]),
    "wmh_escape_name": (c_size_t, [c_char_p, c_size_t, c_char_p, c_size_t]),
}

_lock = threading.Lock()
_library: ctypes.CDLL | None = None


def library() -> ctypes.CDLL:
    """The package's copy of libwordmarc-host.so, loaded once per process."""
    global _library
    with _lock:
        if _library is None:
            from .errors import ModuleLoadError

            try:
                lib = ctypes.CDLL(str(HOST_LIBRARY))
            except OSError as exc:
                raise ModuleLoadError(f"cannot load the host library: {exc}", path=str(HOST_LIBRARY)) from None
            for name, (restype, argtypes) in _SIGNATURES.items():
                try:
                    function = getattr(lib, name)
                except AttributeError:
                    raise ModuleLoadError(f"the host library lacks {name}", path=str(HOST_LIBRARY)) from None
                function.restype = restype
                function.argtypes = argtypes
            _library = lib
        return _library


def buffer_bytes(buffer: wmh_buffer) -> bytes:
    """The bytes of a wmh_buffer of the library's (not freed)."""
    return ctypes.string_at(buffer.data, buffer.size) if buffer.data else b""
