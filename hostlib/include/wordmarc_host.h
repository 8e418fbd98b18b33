/*
 * wordmarc_host.h -- the WordMARC host library: what a program needs to read
 * WordMARC documents through the filter module (libwordmarc.so) without
 * writing a host of its own.
 *
 *   wmh_module_load(NULL, &module, &error);        the module, found by default
 *   wmh_file_open("memo.wm", &file, &error);       a document file
 *   wmh_reader_open(module, file, NULL, &reader, &error);
 *   while (wmh_reader_next_paragraph(reader, &paragraph, &error) == WMH_OK)
 *     ...                                           text, runs, tab stops, indent
 *   wmh_reader_free(reader); wmh_file_free(file); wmh_module_free(module);
 *
 * or a whole document at once: wmh_convert() to text, HTML or the event
 * trace, wmh_identify() for what a file is.
 *
 * Results: negative values are errors, positive values are special but
 * normal events (WMH_END), and WMH_OK (0) is success; a function that fails
 * also fills its last argument, a wmh_error, when that is not NULL, with the
 * code and a one-line message.  The library never prints and never aborts.
 * It keeps no global state: distinct objects may be used on distinct threads,
 * each object by one thread at a time, with one exception: a loaded module
 * holds no decoding state of its own (each run or reader has its own), so
 * one wmh_module may serve runs, conversions and readers on many threads at
 * once, as long as none of them frees it or sets its buffer size meanwhile.
 * The one setting shared by a process is the module's input buffer size
 * (wmh_module_set_buffer_kb).
 *
 * Strings are UTF-8 and NUL-terminated unless a size goes with them.  All
 * structs are plain data: set them to zero for the defaults.
 *
 * Growth.  The structs a caller allocates and the library reads or fills
 * (wmh_convert_options, wmh_run_options, wmh_run_result, wmh_paragraph,
 * wmh_render_options, wmh_output_options, wmh_output_info) begin with
 * struct_size, the size the caller's program was built with: set
 * it with the WMH_*_INIT initialisers.  A later version of the library adds
 * fields only at the end and reads or fills only the first struct_size
 * bytes, so a program built against an older header keeps working; the
 * fields the caller's struct lacks take their defaults.  struct_size 0 (a
 * struct set to zero) stands for the size of version 1.0.  A struct larger
 * than the library knows is accepted when the bytes it does not know are
 * zero, and refused with WMH_ERR_UNSUPPORTED otherwise.
 *
 * This header declares only names that begin with wmh_ or WMH_ (and the
 * guard WORDMARC_HOST_H): the module's own header, wordmarc.h, is not
 * needed to use the library, and the numbers of the module's calls that
 * events and paragraphs carry have WMH_ names below.
 */
#ifndef WORDMARC_HOST_H
#define WORDMARC_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "wordmarc_host_version.h" /* WMH_VERSION, WMH_VERSION_MAJOR/MINOR/PATCH */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(WORDMARC_HOST_BUILDING)
#define WMH_API __attribute__((visibility("default")))
#else
#define WMH_API
#endif

/* A sized struct with struct_size set and every other field zero, as an
 * initialiser: wmh_paragraph paragraph = WMH_PARAGRAPH_INIT; */
#ifdef __cplusplus
#define WMH_SIZED_INIT(type)          \
  ([] {                               \
    type sized{};                     \
    sized.struct_size = sizeof(type); \
    return sized;                     \
  }())
#else
#define WMH_SIZED_INIT(type) \
  { .struct_size = sizeof(type) }
#endif

/* ---- Results and errors ----------------------------------------------- */

enum {
  WMH_OK = 0,
  WMH_END = 1,                 /* a pull found nothing more: the document is done */
  WMH_ERR_ARGUMENT = -1,       /* a null or invalid argument */
  WMH_ERR_NO_MEMORY = -2,      /* the library or the module ran out of memory */
  WMH_ERR_MODULE = -3,         /* the module cannot be loaded, lacks an entry, or misbehaved */
  WMH_ERR_FILE = -4,           /* the file cannot be opened or read */
  WMH_ERR_NOT_A_DOCUMENT = -5, /* the module's open refused the file (no format record) */
  WMH_ERR_OUTPUT = -6,         /* the caller's write callback failed, or an exporter's
                                  temporary file could not be made or written */
  WMH_ERR_STATE = -7,          /* a call out of order (e.g. events after paragraphs) */
  WMH_ERR_UNSUPPORTED = -8,    /* a format or feature this build does not have */
  WMH_ERR_STOPPED = -9         /* a caller's callback asked to stop */
};

#define WMH_MESSAGE_SIZE 512

typedef struct wmh_error {
  int32_t code;                   /* the WMH_ERR_* the failing call returned */
  char message[WMH_MESSAGE_SIZE]; /* one line, no final period; cut to fit */
} wmh_error;

/* The library's version, "MAJOR.MINOR.PATCH", as WMH_VERSION was when it was built. */
WMH_API const char *wmh_version(void);
/* A few words for a result code ("not a WordMARC document"); never NULL. */
WMH_API const char *wmh_status_text(int status);

/* ---- The module ---------------------------------------------------------- */

typedef struct wmh_module wmh_module;

/* Loads a build of the module with its own handle (RTLD_LOCAL), so that two
 * builds can be loaded side by side, and takes its entry points from
 * VwGetRtns.  path NULL: the module beside the calling program's executable,
 * else the installed module (see wmh_module_installed_path). */
WMH_API int wmh_module_load(const char *path, wmh_module **module, wmh_error *error);

/* The module's VwGetRtns, its table argument as an untyped pointer so that
 * this header needs none of the module's types: wordmarc_host_linked.h
 * converts &VwGetRtns to it, and the library calls it with its real type. */
typedef void (*wmh_get_rtns_fn)(void *table, uint16_t count);

/* A module linked into the program (no dynamic loading, as for a WebAssembly
 * build): get_rtns is required, the rest may be NULL. */
typedef struct wmh_static_module {
  wmh_get_rtns_fn get_rtns;   /* the module's VwGetRtns */
  const char *const *version; /* the module's exported `version`, or NULL */
  const void *overlay_id;     /* the module's VwWmOverlayId (a WmOverlayId), or NULL */
  /* The option library's UTSetGlobalOption and UTClearGlobalOption, or NULL. */
  void (*set_option)(int32_t option, const void *value, int32_t size);
  void (*clear_option)(int32_t option);
  const char *name; /* what wmh_module_path answers; NULL: "(linked in)" */
} wmh_static_module;

/* Wraps a linked-in module; entries is copied. */
WMH_API int wmh_module_wrap(const wmh_static_module *entries, wmh_module **module,
                            wmh_error *error);
/* Unloads the module.  Every reader using it must be freed first.  NULL is allowed. */
WMH_API void wmh_module_free(wmh_module *module);

/* Where wmh_module_load(NULL) looks after the program's own directory: the
 * colon-separated list set when the library was configured, entries that are
 * not absolute taken from the directory of the library's own code. */
WMH_API const char *wmh_module_installed_path(void);
/* The path the module was loaded from; for a wrapped module its name.  The
 * string belongs to the module and lasts until wmh_module_free; "" for NULL. */
WMH_API const char *wmh_module_path(const wmh_module *module);
/* The version text behind the leading NUL of the module's `version`, or
 * "unknown"; it belongs to the module and lasts until wmh_module_free. */
WMH_API const char *wmh_module_version_text(const wmh_module *module);

/* What the module says about itself; -1 and "unknown" where it does not answer. */
typedef struct wmh_module_identity {
  int32_t module_id;    /* VwGetInfo type 7 (1018) */
  int32_t format_id;    /* the identity record's format identifier (120) */
  char format_name[16]; /* the identity record's format name ("WORDMARC") */
  char build_stamp[24]; /* "Mmm dd yyyy hh:mm:ss", from VwGetInfo types 8 and 9 */
} wmh_module_identity;

WMH_API void wmh_module_identity_of(const wmh_module *module, wmh_module_identity *identity);

/* Sets global option WM_OPTION_BUFFER_KB, the input buffer of the streams the
 * module creates from now on, through the option library the module was
 * linked with; 0 clears it (the module's default of WM_DEFAULT_BUFFER_BYTES).
 * The option store is shared by the whole process. */
WMH_API int wmh_module_set_buffer_kb(wmh_module *module, uint32_t kilobytes, wmh_error *error);

/* ---- Files ----------------------------------------------------------------- */

typedef struct wmh_file wmh_file;

/* What a file is read into memory at most (standard input, a descriptor
 * that is no regular file, a caller's stream that cannot move): past it the
 * open fails with WMH_ERR_FILE, rather than growing until memory runs out. */
#define WMH_READ_LIMIT_DEFAULT ((uint64_t)512 << 20)

/* Opens a document file read-only; "-" reads standard input into memory.
 * A path that is not a regular file (a folder, a FIFO, a device) is refused
 * without waiting on it. */
WMH_API int wmh_file_open(const char *path, wmh_file **file, wmh_error *error);
/* wmh_file_open with another read limit than WMH_READ_LIMIT_DEFAULT (bytes). */
WMH_API int wmh_file_open_limited(const char *path, uint64_t read_limit, wmh_file **file,
                                  wmh_error *error);
/* A file over an open descriptor: a regular file is read where it lies, anything
 * else is read to its end into memory now.  take_ownership: close fd when freed. */
WMH_API int wmh_file_from_fd(int fd, int take_ownership, wmh_file **file, wmh_error *error);
/* A file over bytes in memory; copy 0 borrows them (they must outlive the file). */
WMH_API int wmh_file_from_memory(const void *bytes, size_t size, int copy, wmh_file **file,
                                 wmh_error *error);

/* A stream of the caller's, which the library reads but does not own. */
typedef struct wmh_stream {
  void *context; /* handed to every callback */
  /* Places up to size bytes at buffer: the count placed, 0 at the end, -1 on failure. */
  int64_t (*read)(void *context, void *buffer, size_t size);
  /* Moves to offset from the start (whence 0) or from the end (whence 2): 0, or -1.
   * NULL: the stream cannot move, and is read to its end into memory at once. */
  int32_t (*seek)(void *context, int64_t offset, int32_t whence);
  /* The position, or -1 on failure.  NULL: the library counts it itself. */
  int64_t (*tell)(void *context);
  /* Called once by wmh_file_free; NULL: nothing to do. */
  void (*close)(void *context);
} wmh_stream;

/* A file over a caller's stream; stream is copied.  A failing read is reported
 * as WMH_ERR_FILE by the run it happened in. */
WMH_API int wmh_file_from_stream(const wmh_stream *stream, wmh_file **file, wmh_error *error);
/* Closes the file.  Every reader using it must be freed first.  NULL is allowed. */
WMH_API void wmh_file_free(wmh_file *file);

/* The size in bytes, or -1 when it is not known (a caller's stream). */
WMH_API int64_t wmh_file_size(const wmh_file *file);
/* The byte at offset, without moving the module's position: any byte of a
 * file whose bytes the library holds or reads itself (memory, descriptor,
 * path), and of a caller's stream the bytes of its last two reads and the
 * last few it read in a row; -1 for any other offset. */
WMH_API int wmh_file_byte_at(const wmh_file *file, int64_t offset);

/* ---- The module's calls, by number ----------------------------------------- */

/* The numbers the module's output calls carry in events (wmh_event.routine
 * and args) and that paragraphs and answers use; the module's header,
 * wordmarc.h, names the same numbers SO_*. */
enum {
  WMH_SO_EMIT_CHAR = 1,
  WMH_SO_EMIT_SPECIAL = 2,
  WMH_SO_EMIT_TAB_STOP = 4,
  WMH_SO_EMIT_BREAK = 5,
  WMH_SO_DECLARE_SECTION = 18,
  WMH_SO_REPORT_FAILURE = 20,
  WMH_SO_SET_SPACING = 33,
  WMH_SO_SET_PROPERTY = 141
};
/* SO_EMIT_SPECIAL: what the special character is. */
enum {
  WMH_SPECIAL_TAB = 1,
  WMH_SPECIAL_BYTE7 = 3,
  WMH_SPECIAL_ESCAPE3 = 4,
  WMH_SPECIAL_BYTE6 = 6,
  WMH_SPECIAL_BYTE5 = 7
};
/* SO_EMIT_BREAK: the break's type, and the host's answer to it. */
enum { WMH_SO_BREAK_PARAGRAPH = 1, WMH_SO_BREAK_END_OF_DOCUMENT = 2 };
enum { WMH_ANSWER_GO_ON = 0, WMH_ANSWER_STOP = 1 };
/* SO_EMIT_TAB_STOP and wmh_tab_stop: the kind of a tab stop and its leader. */
enum { WMH_TAB_PLAIN = 1, WMH_TAB_ALIGNED = 4 };
enum { WMH_TAB_LEADER = 32 };
/* SO_SET_SPACING: the unit. */
enum { WMH_SPACING_TWIPS = 3 };
/* SO_SET_PROPERTY: the property and its arguments. */
enum {
  WMH_PROPERTY_ATTRIBUTE = 8, /* a: attribute code, b: WMH_ATTRIBUTE_OPEN or _CLOSE */
  WMH_PROPERTY_REGION = 12,   /* a: WMH_REGION_BEGIN or WMH_REGION_END */
  WMH_PROPERTY_INDENT = 13,   /* a: indent in twips */
  WMH_PROPERTY_TAB_SET_BEGIN = 21,
  WMH_PROPERTY_TAB_SET_END = 23
};
enum { WMH_ATTRIBUTE_CLOSE = 0, WMH_ATTRIBUTE_OPEN = 1 };
enum { WMH_REGION_END = 1, WMH_REGION_BEGIN = 3 };
/* Attribute codes (WMH_STYLE_ATTRIBUTE). */
enum {
  WMH_ATTRIBUTE_BOLD = 2,
  WMH_ATTRIBUTE_UNDERLINE = 3,
  WMH_ATTRIBUTE_ITALIC = 4,
  WMH_ATTRIBUTE_RAISED = 10,
  WMH_ATTRIBUTE_LOWERED = 11,
  WMH_ATTRIBUTE_OUTLINED = 12
};

/* ---- Events: the output-routine calls ------------------------------------ */

/* Break kinds: both a paragraph break (byte 13) and a page break (byte 4)
 * reach the host as a break of type 1.  The library tells them apart by the
 * byte the module took last, behind the position (of a caller's stream it
 * keeps the bytes of the last reads for this); WMH_BREAK_UNKNOWN where that
 * byte is not known. */
enum {
  WMH_BREAK_PARAGRAPH = 1,
  WMH_BREAK_PAGE = 2,
  WMH_BREAK_END_OF_DOCUMENT = 3,
  WMH_BREAK_UNKNOWN = 4
};

/* Events of the module's entry points, besides the routine IDs (SO_*). */
enum { WMH_CALL_STREAM_OPEN = 256, WMH_CALL_STREAM_READ = 257 };

/* One output-routine call, or a run of SOEmitChar calls, or the result of
 * VwStreamOpen or VwStreamRead. */
typedef struct wmh_event {
  int32_t routine;      /* WMH_SO_EMIT_CHAR ... WMH_SO_SET_PROPERTY, or WMH_CALL_* */
  int32_t arg_count;    /* the routine's own arguments in args */
  int32_t args[4];      /* SO_EMIT_TAB_STOP: kind, alignChar, leaderChar, tabPosition
                           (twips from the left edge of the text) */
  const int32_t *chars; /* SO_EMIT_CHAR: char_count characters, valid until the next event */
  size_t char_count;
  int32_t answer;     /* SO_EMIT_BREAK: the host's answer */
  int32_t break_kind; /* SO_EMIT_BREAK: WMH_BREAK_* */
  int32_t result;     /* WMH_CALL_*: the entry point's result */
  int32_t position;   /* VwStreamTell during the call with WMH_RUN_POSITIONS, else -1 */
} wmh_event;

/* "SOEmitChar", ..., "VwStreamOpen", "VwStreamRead"; "?" for another number. */
WMH_API const char *wmh_event_name(int32_t routine);
/* The event as the lines `wordmarc events` prints, one per call and each
 * ending in a newline: {"call":"SOEmitChar","args":[65]}, a break with
 * "answer", an entry point with "result".  As snprintf: the length of the
 * whole text, of which size - 1 bytes are written. */
WMH_API size_t wmh_event_format(const wmh_event *event, char *buffer, size_t size);

/* Opens and closes of attributes, regions and tab sets as the host saw them.
 * A chunk start re-opens the attributes still open, which is not counted as
 * a repeat; a region open when a read stops is never ended by the module. */
typedef struct wmh_balance {
  uint64_t attribute_opens, attribute_closes;
  uint64_t attribute_closes_not_open; /* a close of an attribute that was not open */
  uint64_t attribute_opens_while_open;
  uint32_t attributes_open_at_end; /* bit 1 << code for each attribute still open */
  uint64_t region_begins, region_ends;
  uint64_t region_ends_not_begun;
  uint64_t region_begins_while_open;
  uint64_t regions_cut_by_stops; /* open when a read stopped, never ended */
  int32_t region_open_at_end;
  uint64_t tab_sets, tab_set_ends;
  uint64_t tab_set_ends_not_begun;
  uint64_t tab_sets_not_ended; /* a set begun while one was open, or open at the end */
  uint64_t tab_stops_outside_sets;
  int32_t balanced; /* 1: every open closed, begin ended, set ended */
} wmh_balance;

/* The balance as one line, "balanced: 12 attribute opens and closes, ..." or
 * "unbalanced: ..." with each mismatch named; as snprintf. */
WMH_API size_t wmh_balance_format(const wmh_balance *balance, char *buffer, size_t size);

/* ---- Running a document --------------------------------------------------- */

/* How the host answers the module's breaks.  WMH_POLICY_DEFAULT (0, a zeroed
 * struct) is ONE_CHUNK for wmh_run and wmh_convert (and wmh_identify, which
 * takes no policy), and AS_ONE_CHUNK for wmh_reader_open: the same events
 * either way, but a reader stops at breaks so as to hold one paragraph. */
enum {
  WMH_POLICY_DEFAULT = 0,      /* wmh_run, wmh_convert: ONE_CHUNK; a reader: AS_ONE_CHUNK */
  WMH_POLICY_ONE_CHUNK = 1,    /* go on at every break but the end: one VwStreamRead */
  WMH_POLICY_STOP_RAW = 2,     /* stop at every break and read again, editing nothing:
                                  the module's raw paging trace */
  WMH_POLICY_AS_ONE_CHUNK = 3, /* stop at breaks, but make the events those of one chunk
                                  (see below) */
  WMH_POLICY_SCRIPTED = 4      /* wmh_run_options.answer decides */
};
/*
 * WMH_POLICY_AS_ONE_CHUNK: the module stops at a break when the host answers
 * 1, but it has not yet done what a paragraph break (byte 13) does when
 * decoding goes on, and every chunk begins by reporting its state again.  So
 * at each stop the library does what one chunk would have done: it ends a
 * region still open, reports the indent reset, and sets tabCount and
 * indentTwips of the saved state to 0 (VwGetData, VwSetData); and it keeps
 * from the caller the next chunk's repetition of attributes, spacing, indent
 * and tab stops.  It stops only where the module can resume as one chunk
 * would go on: where a break ends its record, and not while alignment
 * characters or decimal-tab marks stand without a tab table (a chunk start
 * would clear them).  Where it cannot tell (WMH_BREAK_UNKNOWN) it stops and
 * treats the break as a paragraph break.  The events are then those of one
 * chunk, apart from the answers and the VwStreamRead results; a page break
 * inside a paragraph that runs the decimal-tab look-ahead again is the one
 * case known to differ.
 */

/* Receives each event; nonzero stops the run with WMH_ERR_STOPPED. */
typedef int32_t (*wmh_event_fn)(void *context, const wmh_event *event);
/* WMH_POLICY_SCRIPTED: the answer to break number index (from 0) of type
 * WMH_SO_BREAK_* and kind WMH_BREAK_*; WMH_ANSWER_STOP stops the read, and the
 * end of the document ends it whatever the answer. */
typedef uint16_t (*wmh_answer_fn)(void *context, int64_t index, int32_t type, int32_t kind);

/* The 156 bytes the module's VwGetData and VwSetData copy: the module's
 * WmSavedState, field for field (the library checks that the two agree). */
typedef struct wmh_saved_state {
  int32_t formatPos;
  int32_t tabTablePos;
  uint8_t attr2Open, attr4Open, attr11Open, attr10Open, attr3Open, pad0;
  int16_t tabCount;
  uint16_t pageBreakArmed;
  uint16_t spacingHalfLines;
  int32_t leftMargin;
  int32_t rightMargin;
  int32_t indentTwips;
  uint8_t alignChars[100];
  uint8_t decimalTabBits[13];
  uint8_t reserved[11];
} wmh_saved_state;

/* Where a read stopped, handed to the stop hook, which may edit it. */
typedef struct wmh_stop {
  int64_t index;         /* stops so far, from 0 */
  int32_t break_type;    /* WMH_SO_BREAK_PARAGRAPH */
  int32_t break_kind;    /* WMH_BREAK_* */
  int32_t position;      /* VwStreamTell at the stop */
  int32_t seek;          /* set to 1: VwStreamSeek(position) before the next read */
  int32_t restore;       /* set to 1: VwSetData(state) before the next read */
  wmh_saved_state state; /* VwGetData at the stop (after the library's own edits) */
} wmh_stop;

/* Called after each read that stopped at a break other than the end; nonzero
 * ends the run with WMH_ERR_STOPPED. */
typedef int32_t (*wmh_stop_fn)(void *context, wmh_stop *stop);

/* Checks of the module's calls (wmh_run_options.check). */
enum {
  WMH_CHECK_USER_VALUES = 1, /* both user values are the ones registered */
  WMH_CHECK_ARGUMENTS = 2    /* each argument lies in the range the module documents */
};

/* wmh_run_options.flags */
enum {
  WMH_RUN_CHARS_ONE_BY_ONE = 1, /* each character its own event, delivered during its call */
  WMH_RUN_POSITIONS = 2,        /* fill wmh_event.position (implies one by one) */
  WMH_RUN_BALANCE = 4           /* fill wmh_run_result.balance */
};

typedef struct wmh_run_options {
  uint32_t struct_size; /* sizeof(wmh_run_options): WMH_RUN_OPTIONS_INIT */
  int32_t policy;       /* WMH_POLICY_* */
  int32_t check;        /* WMH_CHECK_* bits */
  int32_t flags;        /* WMH_RUN_* bits */
  uint32_t max_reads;   /* VwStreamRead calls allowed; 0: as many as the document takes */
  uint64_t user2;       /* the second user value registered; 0: the library's own */
  wmh_answer_fn answer; /* WMH_POLICY_SCRIPTED */
  void *answer_context;
  wmh_stop_fn on_stop; /* may be NULL */
  void *stop_context;
} wmh_run_options;
#define WMH_RUN_OPTIONS_INIT WMH_SIZED_INIT(wmh_run_options)

/* Filled by the library up to the caller's struct_size. */
typedef struct wmh_run_result {
  uint32_t struct_size; /* sizeof(wmh_run_result): WMH_RUN_RESULT_INIT */
  int32_t open_result;  /* VwStreamOpen's result; -1 before it ran */
  int32_t ended;        /* 1: the end-of-document break came */
  int64_t reads;        /* VwStreamRead calls */
  int64_t stops;        /* reads that stopped before the end */
  int64_t paragraphs;   /* breaks of type 1 by kind */
  int64_t page_breaks;
  int64_t unknown_breaks;
  uint64_t wrong_user_values; /* WMH_CHECK_USER_VALUES: calls with other user values */
  uint64_t bad_arguments;     /* WMH_CHECK_ARGUMENTS: calls with an argument out of range */
  char first_bad_call[128];   /* the first of those, as text */
  wmh_balance balance;        /* with WMH_RUN_BALANCE */
} wmh_run_result;
#define WMH_RUN_RESULT_INIT WMH_SIZED_INIT(wmh_run_result)

/* Decodes the document from open to the end-of-document break, handing every
 * call to on_event (may be NULL).  options NULL: one chunk.  The file is read
 * from where it stands (position 0 for a new or reset file).  Returns WMH_OK,
 * WMH_ERR_NOT_A_DOCUMENT after the open event, or another error. */
WMH_API int wmh_run(wmh_module *module, wmh_file *file, const wmh_run_options *options,
                    wmh_event_fn on_event, void *context, wmh_run_result *result, wmh_error *error);

/* ---- Whole documents -------------------------------------------------------- */

enum {
  WMH_FORMAT_TEXT = 1,   /* UTF-8 plain text as `wordmarc text` prints it */
  WMH_FORMAT_HTML = 2,   /* the standalone HTML5 page of `wordmarc html` */
  WMH_FORMAT_EVENTS = 3, /* the JSON lines of `wordmarc events` */
  WMH_FORMAT_ODT = 4,    /* an OpenDocument text (.odt) as `wordmarc odt` writes it */
  WMH_FORMAT_DOCX = 5,   /* an Office Open XML document (.docx) as `wordmarc docx` writes it */
  WMH_FORMAT_PDF = 6,    /* the printed pages as `wordmarc pdf` writes them (paper: the locale's) */
  WMH_FORMAT_PNG = 7     /* page 1, 800 pixels wide, as `wordmarc png` draws it */
};

typedef struct wmh_convert_options {
  uint32_t struct_size; /* sizeof(wmh_convert_options): WMH_CONVERT_OPTIONS_INIT */
  int32_t format;       /* WMH_FORMAT_*; 0: text */
  int32_t expand_tabs;  /* text: spaces up to the document's tab stops instead of tabs */
  const char *charset;  /* bytes 128-255 (see wmh_charset_name); NULL: "latin1" */
  const char *title;    /* html, odt, docx: the title; NULL: "WordMARC document" */
  int32_t policy;       /* WMH_POLICY_DEFAULT, ONE_CHUNK, STOP_RAW or AS_ONE_CHUNK */
  int32_t flags;        /* WMH_RUN_BALANCE */
} wmh_convert_options;
#define WMH_CONVERT_OPTIONS_INIT WMH_SIZED_INIT(wmh_convert_options)

/* Takes size bytes of output; 0 when they were written, anything else fails
 * the conversion with WMH_ERR_OUTPUT. */
typedef int32_t (*wmh_write_fn)(void *context, const char *bytes, size_t size);

/* Converts the document, handing the output to write as it is made (in
 * pieces of up to a few hundred kilobytes; an ODT or DOCX zip once the whole
 * document has been read, built meanwhile in unnamed temporary files under
 * $TMPDIR).  After a failure what was handed over stands, and the rest is
 * dropped; the event trace of a refused file is its open line.  result may
 * be NULL. */
WMH_API int wmh_convert(wmh_module *module, wmh_file *file, const wmh_convert_options *options,
                        wmh_write_fn write, void *context, wmh_run_result *result,
                        wmh_error *error);

/* Bytes the library allocated; free them with wmh_buffer_free. */
typedef struct wmh_buffer {
  char *data;  /* NUL-terminated for the text formats; NULL when empty */
  size_t size; /* without the NUL */
} wmh_buffer;

/* wmh_convert into a buffer of the library's; on failure the buffer holds
 * what was handed over before it.  output must be empty (zeroed, or freed
 * by wmh_buffer_free): a buffer that still holds data is refused with
 * WMH_ERR_ARGUMENT and left as it is, since the library cannot know whether
 * the data is its own to free. */
WMH_API int wmh_convert_to_buffer(wmh_module *module, wmh_file *file,
                                  const wmh_convert_options *options, wmh_buffer *output,
                                  wmh_run_result *result, wmh_error *error);
WMH_API void wmh_buffer_free(wmh_buffer *buffer);

/* ---- Printed pages ---------------------------------------------------------- */

enum {
  WMH_PAPER_DEFAULT = 0, /* the locale's (LC_PAPER, LC_ALL, LANG): Letter or A4; A4 without one */
  WMH_PAPER_A4 = 1,
  WMH_PAPER_LETTER = 2
};

/* Zeros give the defaults. */
typedef struct wmh_render_options {
  uint32_t struct_size; /* sizeof(wmh_render_options): WMH_RENDER_OPTIONS_INIT */
  int32_t paper;        /* WMH_PAPER_* */
  const char *charset;  /* bytes 128-255 (see wmh_charset_name); NULL: "latin1" */
  const char *title;    /* the PDF's title; NULL: "WordMARC document" */
  int32_t page;         /* PNG: the page, from 1; 0: the first */
  int32_t width;        /* PNG: pixels, 1 to 4096; 0: 800 (the height follows the paper) */
} wmh_render_options;
#define WMH_RENDER_OPTIONS_INIT WMH_SIZED_INIT(wmh_render_options)

/* 1 when this build has the renderer (Pango and Cairo); else wmh_render_pdf
 * and wmh_render_png return WMH_ERR_UNSUPPORTED. */
WMH_API int wmh_render_available(void);

/* The document as printed pages in a PDF, handed to write as each page is
 * done: the columns of the expanded text on the document's line length,
 * the module's line pitch, a page per page break, the face embedded, the
 * text selectable; title and creator in its metadata. */
WMH_API int wmh_render_pdf(wmh_module *module, wmh_file *file, const wmh_render_options *options,
                           wmh_write_fn write, void *context, wmh_error *error);

/* One page of it as a PNG image; the document is read only as far as that
 * page.  A page past the last: WMH_ERR_ARGUMENT. */
WMH_API int wmh_render_png(wmh_module *module, wmh_file *file, const wmh_render_options *options,
                           wmh_write_fn write, void *context, wmh_error *error);

/* What a file is, as `wordmarc info` prints it. */
typedef struct wmh_identity {
  int32_t open_result; /* WM_OK or WM_OPEN_NOT_A_DOCUMENT */
  int32_t is_document; /* 1 when the open accepted it */
  int64_t size;        /* bytes; -1 when not known */
  int64_t paragraphs;  /* paragraph breaks (and unknown type-1 breaks) */
  int64_t page_breaks;
} wmh_identity;

/* Decodes the document to count its breaks.  A refused file is not an error:
 * WMH_OK with is_document 0. */
WMH_API int wmh_identify(wmh_module *module, wmh_file *file, wmh_identity *identity,
                         wmh_error *error);

/* ---- The verdict on a file ------------------------------------------------ */

/* The module opens any file in which it finds a format record and decodes
 * whatever follows, so a cut-off document, random bytes or a program file
 * pass its open; the verdict judges them as well. */
enum {
  WMH_VERDICT_DOCUMENT = 0,      /* a sound WordMARC document */
  WMH_VERDICT_DAMAGED = 1,       /* the module read it, but it is damaged (reason, offset) */
  WMH_VERDICT_NOT_A_DOCUMENT = 2 /* the module's open refused it (reason) */
};

enum {
  WMH_REASON_NONE = 0,
  WMH_REASON_ENDS_INSIDE_RECORD = 1, /* damaged: cut off inside a record, or read past its end */
  WMH_REASON_FOREIGN = 2,            /* damaged: its records do not look like a document's */
  WMH_REASON_EMPTY = 3,              /* not a document: the file is empty */
  WMH_REASON_NO_FORMAT_RECORD = 4    /* not a document: no format record found */
};

/* Set struct_size to sizeof(wmh_verdict) before the call: the library fills
 * what fits, so that the struct can grow without breaking older callers. */
typedef struct wmh_verdict {
  size_t struct_size;
  int32_t kind;        /* WMH_VERDICT_* */
  int32_t reason;      /* WMH_REASON_* */
  int64_t offset;      /* where the damage is (the record cut off); -1: nowhere in particular */
  int32_t open_result; /* the module's open result */
  int64_t size;        /* bytes */
  int64_t paragraphs;  /* paragraph breaks (and unknown type-1 breaks) */
  int64_t page_breaks;
  char word[32];    /* the machine word, as `wordmarc info --json` gives it: "sound",
                       "ends inside a record", "does not look like a document" or
                       "not a document" */
  char detail[256]; /* what gave it away; "" for a sound document */
  char text[320];   /* a sentence for a person ("ends inside a record (...)") */
} wmh_verdict;

/* Decodes the document to its end (policy: WMH_POLICY_*, 0 one chunk) and
 * judges it.  A refused or damaged file is no error: WMH_OK with its verdict.
 * A caller's stream is read once more for the judgement, from its start
 * through its seek and read, and sought back after; when that fails it is
 * judged by the module's reads past its end alone. */
WMH_API int wmh_examine(wmh_module *module, wmh_file *file, int32_t policy, wmh_verdict *verdict,
                        wmh_error *error);

/* ---- Batches ------------------------------------------------------------------ */

/* An output file of the output writer ("Output files" below). */
typedef struct wmh_output wmh_output;

/* A file by device and inode. */
typedef struct wmh_file_id {
  uint64_t device;
  uint64_t inode;
} wmh_file_id;

/* What became of a file of a batch (the "status" of its report line). */
enum {
  WMH_BATCH_PENDING = 0, /* planned, to be converted */
  WMH_BATCH_CONVERTED = 1,
  WMH_BATCH_FAILED = 2, /* reason says why */
  WMH_BATCH_SKIPPED = 3 /* its output exists and existing outputs are left alone */
};

typedef struct wmh_batch_options {
  int32_t format;            /* WMH_FORMAT_*: the outputs' extension */
  int32_t skip_existing;     /* 1: an input whose output exists is skipped */
  const char *output_folder; /* NULL or "": each output beside its input; else under it,
                                keeping the inputs' folders relative to the one they share */
} wmh_batch_options;

typedef struct wmh_batch wmh_batch;

/* Lists and plans a batch, as `wordmarc convert` does: every input that is
 * a file as given, every *.wm file (any case) in the tree of each folder;
 * broken links, unreadable folders and outputs that collide or would
 * replace an input are planned as failures with their reason, never passed
 * over.  Paths are bytes as the system gives them. */
WMH_API int wmh_batch_plan(const char *const *inputs, size_t count,
                           const wmh_batch_options *options, wmh_batch **batch, wmh_error *error);
WMH_API size_t wmh_batch_size(const wmh_batch *batch);

/* One planned file; its strings live as long as the batch. */
typedef struct wmh_batch_entry {
  const char *input; /* NUL-terminated bytes */
  const char *output;
  const char *reason; /* "" unless failed or skipped */
  int32_t status;     /* WMH_BATCH_* */
  int32_t replaces;   /* 1: its output replaces an existing file */
  int64_t bytes;      /* the input's size */
} wmh_batch_entry;

WMH_API int wmh_batch_entry_at(const wmh_batch *batch, size_t index, wmh_batch_entry *entry,
                               wmh_error *error);
WMH_API void wmh_batch_free(wmh_batch *batch);

/* How a batch's outputs are written: each through the output writer
 * (wmh_output_*), as `wordmarc convert` writes them.  No link at an output's
 * name is followed, and none at all below output_folder; a new output gets
 * its input's permission bits less the umask; none of the protected files
 * (the plan's inputs, from wmh_batch_inputs) is ever replaced, checked
 * again right before each output is put in place. */
typedef struct wmh_batch_writing_options {
  const char *output_folder;  /* the plan's output folder; NULL or "": beside each input */
  const wmh_file_id *protect; /* files never replaced (copied) */
  size_t protect_count;
  int32_t flags; /* WMH_OUTPUT_SWEEP: remove the stale temporaries of each output's
                    folder before its first output is written */
} wmh_batch_writing_options;

/* Made once for a batch (its protected files kept for quick lookup), used
 * for each of its files, from any number of threads at once. */
typedef struct wmh_batch_writing wmh_batch_writing;
WMH_API int wmh_batch_writing_new(const wmh_batch_writing_options *options,
                                  wmh_batch_writing **writing, wmh_error *error);
WMH_API void wmh_batch_writing_free(wmh_batch_writing *writing);

/* The regular files among the plan's inputs, to protect: places up to
 * capacity of them in files and returns how many there are. */
WMH_API size_t wmh_batch_inputs(const wmh_batch *batch, wmh_file_id *files, size_t capacity);

/* The record of a converted (or failed) file; free with wmh_batch_record_free. */
typedef struct wmh_batch_record {
  int32_t status;  /* WMH_BATCH_* */
  int32_t judged;  /* 1: verdict holds the judgement on the document */
  int64_t bytes;   /* the input's size */
  wmh_buffer line; /* its report line: one JSON object and a newline */
  wmh_buffer reason;
  wmh_buffer warning;
  wmh_verdict verdict; /* set its struct_size */
  int32_t has_written; /* 1: written is the output file put in place */
  wmh_file_id written;
} wmh_batch_record;

/* Converts the pending planned file entry describes (from wmh_batch_entry_at,
 * or made by the caller from one: input, output and replaces are used, so
 * that the file can be converted in another process) as `wordmarc convert`
 * does (options: format, charset, tabs; the title is the input's file name),
 * writing as writing says; strict: a damaged document fails instead of a
 * warning.  A file that fails (running out of memory too) is no error:
 * WMH_OK with the record saying why. */
WMH_API int wmh_batch_convert(wmh_module *module, const wmh_batch_entry *entry,
                              const wmh_convert_options *options, int32_t strict,
                              const wmh_batch_writing *writing, wmh_batch_record *record,
                              wmh_error *error);
/* The report line of a planned file as it stands (failed, skipped or pending). */
WMH_API int wmh_batch_entry_line(const wmh_batch *batch, size_t index, wmh_buffer *line,
                                 wmh_error *error);
WMH_API void wmh_batch_record_free(wmh_batch_record *record);

/* Opens the batch's report file at path, as `wordmarc convert --report` does:
 * resolved to the file it would really write (through any link, also to a
 * file not made yet), it may be none of the inputs and none of the planned
 * outputs (WMH_ERR_OUTPUT, before anything is made), and the inputs are
 * protected.  Write the lines with wmh_output_write, protect the outputs
 * that were put in place (the records' written) with wmh_output_protect,
 * then wmh_output_commit. */
WMH_API int wmh_batch_report_open(const wmh_batch *batch, const char *path, wmh_output **report,
                                  wmh_error *error);

/* The character sets for bytes 128-255: name of the index-th, NULL past the last. */
WMH_API const char *wmh_charset_name(size_t index);
/* Its other name and a one-line description, NULL past the last. */
WMH_API const char *wmh_charset_alias(size_t index);
WMH_API const char *wmh_charset_description(size_t index);
/* The HTML format's inline stylesheet. */
WMH_API const char *wmh_html_stylesheet(void);

/* ---- Pulling a document ------------------------------------------------------ */

typedef struct wmh_reader wmh_reader;

typedef struct wmh_reader_options {
  const char *charset; /* paragraphs: bytes 128-255; NULL: "latin1" */
  int32_t policy;      /* WMH_POLICY_DEFAULT (AS_ONE_CHUNK), STOP_RAW or ONE_CHUNK */
  int32_t check;       /* WMH_CHECK_* bits, counted in wmh_reader_result */
} wmh_reader_options;

/* Opens the document for pulling, one paragraph or one event at a time.  The
 * reader reads the module only as far as the caller pulls, stopping at breaks
 * (see WMH_POLICY_AS_ONE_CHUNK), so it holds the events of one stretch
 * between stops: about one paragraph.  A paragraph without end, a document
 * whose text has no break the module can resume after, is held whole, since
 * the module returns only at breaks.  With WMH_POLICY_ONE_CHUNK the whole
 * document is decoded at the first pull.  module and file must outlive the
 * reader.  A refused file: WMH_ERR_NOT_A_DOCUMENT and no reader. */
WMH_API int wmh_reader_open(wmh_module *module, wmh_file *file, const wmh_reader_options *options,
                            wmh_reader **reader, wmh_error *error);

/* The next event: WMH_OK with *event filled (valid until the next call), or
 * WMH_END after the last.  The first is the open's (WMH_CALL_STREAM_OPEN).
 * With the default policy the events are those `wordmarc events` prints: the
 * answers those of one chunk and one VwStreamRead result at the end. */
WMH_API int wmh_reader_next_event(wmh_reader *reader, wmh_event *event, wmh_error *error);

/* A stretch of a paragraph's text with one style. */
typedef struct wmh_text_run {
  uint32_t offset; /* into the paragraph's text, in bytes */
  uint32_t length; /* bytes */
  uint32_t style;  /* WMH_STYLE_* bits */
} wmh_text_run;

#define WMH_STYLE_ATTRIBUTE(code) (1u << (code)) /* a WMH_ATTRIBUTE_* open */
#define WMH_STYLE_REGION (1u << 20)              /* inside a region */

typedef struct wmh_tab_stop {
  int32_t kind;        /* WMH_TAB_PLAIN or WMH_TAB_ALIGNED */
  int32_t position;    /* twips from the left edge of the text, the origin of the
                          indent too: not counted from the indent */
  int32_t align_byte;  /* WMH_TAB_ALIGNED: the document's byte, else 0 */
  uint32_t align_char; /* that byte through the character set; 0 when it has none */
  int32_t leader_char;
} wmh_tab_stop;

/* One paragraph, valid until the next call on the reader. */
/* Filled by the library up to the caller's struct_size. */
typedef struct wmh_paragraph {
  uint32_t struct_size;     /* sizeof(wmh_paragraph): WMH_PARAGRAPH_INIT */
  int64_t index;            /* from 0 */
  const char *text;         /* UTF-8 of the printable characters and tabs ('\t'),
                               NUL-terminated; the indent is not in it */
  size_t text_size;         /* bytes, without the NUL */
  const wmh_text_run *runs; /* the text in runs of one style, in order */
  size_t run_count;
  const wmh_tab_stop *tab_stops; /* in effect at the paragraph's end, by position */
  size_t tab_stop_count;
  int32_t indent;     /* twips */
  int32_t spacing;    /* line spacing in twips */
  int32_t end;        /* WMH_BREAK_*: what ended it */
  int32_t page_break; /* 1 when a page break ended it (text may be empty) */
  /* The document's margins when the paragraph ended, in twips from the
   * line's start: the first two columns of the format record's column list
   * ((column - 1) x 144), 0 and 9216 (64 columns) when the document gives
   * none.  The line is right_margin - left_margin long. */
  int32_t left_margin;
  int32_t right_margin;
} wmh_paragraph;
#define WMH_PARAGRAPH_INIT WMH_SIZED_INIT(wmh_paragraph)

/* The next paragraph: WMH_OK with *paragraph filled, or WMH_END after the
 * last.  Every break of type 1 ends a paragraph, as a line of `wordmarc
 * text`; a last paragraph without a break is handed out when it has text. */
WMH_API int wmh_reader_next_paragraph(wmh_reader *reader, wmh_paragraph *paragraph,
                                      wmh_error *error);
/* ---- Pulling in batches: many events or paragraphs a call ------------------
 *
 * The same events and paragraphs as wmh_reader_next_event and
 * wmh_reader_next_paragraph, many at a time, for a caller whose cost is per
 * call (an interpreter): arrays of plain records, read without a call per
 * item.  Either kind of batch may follow the one-at-a-time calls of its
 * kind, and they may be mixed.  The batch structs begin with struct_size,
 * sizeof the struct the caller was built with (0 counts as the size of
 * this version); a larger struct is refused with WMH_ERR_UNSUPPORTED unless
 * the bytes this library does not know are zero. */

/* A code of wmh_event_batch.codes at or above this is a call: code -
 * WMH_EVENT_CALL_BASE is its number.  Below it, a character: an SO_EMIT_CHAR
 * event of the one character code, as a run of characters is handed out
 * one character an event (the form `wordmarc events` prints). */
#define WMH_EVENT_CALL_BASE ((int64_t)1 << 32)

typedef struct wmh_event_batch {
  uint32_t struct_size;
  /* The caller's: room for capacity codes, one an event. */
  int64_t *codes;
  size_t capacity;
  /* The caller's: room for call_capacity calls.  Every event but a character
   * is a call, numbered by its record (all fields but chars and char_count):
   * the same record, the same number.  Each batch describes the numbers it
   * is the first to use in calls[0 .. call_count - 1], numbered first_call
   * on; an event's chars are NULL there. */
  wmh_event *calls;
  size_t call_capacity;
  /* Filled: */
  size_t count;
  size_t call_count;
  int64_t first_call;
  /* 1: the numbers start again at 0, those of earlier batches forgotten (so
   * that a reader keeps a bounded table of calls whatever the document). */
  int32_t numbers_restarted;
} wmh_event_batch;
#define WMH_EVENT_BATCH_INIT WMH_SIZED_INIT(wmh_event_batch)

/* The next events, up to capacity of them: WMH_OK with count at least 1, or
 * WMH_END after the last.  capacity and call_capacity must be at least 1.
 * An error after some events in the batch comes at the next call. */
WMH_API int wmh_reader_next_events(wmh_reader *reader, wmh_event_batch *batch, wmh_error *error);

/* A run of a paragraph of a batch: wmh_text_run with its place in characters
 * (code points) as well as bytes. */
typedef struct wmh_batch_run {
  uint32_t offset; /* into the paragraph's text, in bytes */
  uint32_t length; /* bytes */
  uint32_t style;  /* WMH_STYLE_* bits */
  uint32_t char_offset;
  uint32_t char_length;
} wmh_batch_run;

/* A paragraph of a batch: wmh_paragraph, its text, runs and tab stops as
 * places in the batch's arrays. */
typedef struct wmh_batch_paragraph {
  int64_t index;
  size_t text_offset; /* bytes into wmh_paragraph_batch.text */
  size_t text_size;   /* bytes */
  size_t text_start;  /* characters (code points) into the batch's text */
  size_t text_length; /* characters */
  size_t first_run;   /* into the batch's runs */
  size_t run_count;
  size_t first_tab_stop; /* into the batch's tab stops; the paragraphs of a */
  size_t tab_stop_count; /* batch with the same stops in a row share them */
  int32_t indent;
  int32_t spacing;
  int32_t end;
  int32_t page_break;
  int32_t left_margin;
  int32_t right_margin;
} wmh_batch_paragraph;

typedef struct wmh_paragraph_batch {
  uint32_t struct_size;
  /* At most this many paragraphs; 0: the library's choice (256).  A batch
   * also ends after the paragraph that brings its text to 1 MiB. */
  size_t max_paragraphs;
  /* Filled, the library's, valid until the next call on the reader: */
  const wmh_batch_paragraph *paragraphs;
  size_t paragraph_count;
  const char *text; /* the paragraphs' UTF-8 text one after another, no NULs between */
  size_t text_size;
  const wmh_batch_run *runs;
  size_t run_count;
  const wmh_tab_stop *tab_stops;
  size_t tab_stop_count;
} wmh_paragraph_batch;
#define WMH_PARAGRAPH_BATCH_INIT WMH_SIZED_INIT(wmh_paragraph_batch)

/* The next paragraphs: WMH_OK with paragraph_count at least 1, or WMH_END
 * after the last.  An error after some paragraphs comes at the next call. */
WMH_API int wmh_reader_next_paragraphs(wmh_reader *reader, wmh_paragraph_batch *batch,
                                       wmh_error *error);

/* Counts so far: open result, reads, stops, breaks, checks. */
WMH_API void wmh_reader_result(const wmh_reader *reader, wmh_run_result *result);
/* Frees the reader; NULL is allowed. */
WMH_API void wmh_reader_free(wmh_reader *reader);

/* ---- Output files --------------------------------------------------------- */

/* The one writer of output files, safe beside other users of the machine.
 * A regular file, or a path where nothing is yet, is written to a temporary
 * beside it, NAME.wordmarc-tmp-PID-HOST-NAMESPACE-RANDOM, made exclusively
 * (O_EXCL, O_NOFOLLOW, O_CLOEXEC) relative to a descriptor of the folder,
 * and renamed over it by wmh_output_commit relative to the same descriptor,
 * after checking, on a descriptor of what stands there then, that it is no
 * link and none of the protected files.  A file with several hard links is
 * rewritten in place; a device, FIFO or terminal is written directly; "-"
 * is standard output.  A new file gets new_mode less the umask of that
 * moment; a replaced one keeps its mode and, where allowed, its owner.
 *
 * A symbolic link on the way, a folder's or the output's own, is followed
 * only when nobody but the caller could have made it: it is the caller's,
 * or its owner also owns the folder holding it and nobody else may write
 * in that folder.  A link in a sticky shared folder such as /tmp, or in a
 * folder a group may write, is refused. */

/* wmh_output and wmh_file_id: see "Batches". */

enum {
  WMH_OUTPUT_NO_FINAL_LINK = 1, /* a link at the output's own name fails it */
  WMH_OUTPUT_MAKE_FOLDERS = 2,  /* missing folders on the way are made */
  WMH_OUTPUT_SWEEP = 4          /* first remove the folder's stale temporaries: regular
                                   files of the caller's, named by a process of this host
                                   and process id namespace that is gone */
};

typedef struct wmh_output_options {
  uint32_t struct_size;       /* sizeof(wmh_output_options): WMH_OUTPUT_OPTIONS_INIT */
  int32_t flags;              /* WMH_OUTPUT_* */
  uint32_t new_mode;          /* a new file's permission bits before the umask; 0: 0666 */
  const char *below;          /* NULL, or a folder: path is relative to it, and no link
                                 below it is followed, neither a folder's nor the file's */
  const wmh_file_id *protect; /* files the output must never replace (copied) */
  size_t protect_count;
} wmh_output_options;
#define WMH_OUTPUT_OPTIONS_INIT WMH_SIZED_INIT(wmh_output_options)

enum {
  WMH_OUTPUT_STANDARD = 0, /* standard output */
  WMH_OUTPUT_REPLACE = 1,  /* a temporary renamed into place */
  WMH_OUTPUT_REWRITE = 2,  /* a temporary copied into a file with several names */
  WMH_OUTPUT_DIRECT = 3    /* a device, FIFO or terminal written as bytes come */
};

/* Filled by the library up to the caller's struct_size. */
typedef struct wmh_output_info {
  uint32_t struct_size;  /* sizeof(wmh_output_info): WMH_OUTPUT_INFO_INIT */
  int32_t kind;          /* WMH_OUTPUT_STANDARD ... DIRECT */
  int32_t existed;       /* something stood at the name when it was opened */
  wmh_file_id existing;  /* what it was, when existed */
  wmh_file_id folder;    /* the folder the output goes into */
  int folder_fd;         /* a descriptor of it (O_PATH); -1 for standard output */
  const char *name;      /* the output's name in that folder */
  const char *temporary; /* the temporary's name in that folder; "" when none */
} wmh_output_info;
#define WMH_OUTPUT_INFO_INIT WMH_SIZED_INIT(wmh_output_info)

/* Opens the output at path.  options NULL: the defaults. */
WMH_API int wmh_output_open(const char *path, const wmh_output_options *options,
                            wmh_output **output, wmh_error *error);
WMH_API int wmh_output_write(wmh_output *output, const void *bytes, size_t size, wmh_error *error);
/* Adds files the output must never replace, checked again at commit. */
WMH_API int wmh_output_protect(wmh_output *output, const wmh_file_id *files, size_t count,
                               wmh_error *error);
/* Puts the output in place; the temporary is gone afterwards either way. */
WMH_API int wmh_output_commit(wmh_output *output, wmh_error *error);
/* Removes the temporary; nothing more is written. */
WMH_API void wmh_output_abort(wmh_output *output);
/* The strings stay valid until the output is freed. */
WMH_API void wmh_output_info_of(const wmh_output *output, wmh_output_info *info);
/* Removes the temporary unless committed.  NULL is allowed. */
WMH_API void wmh_output_free(wmh_output *output);
/* Removes from folder the temporaries that WMH_OUTPUT_SWEEP would. */
WMH_API int wmh_output_sweep(const char *folder, wmh_error *error);

/* name (size bytes) as a terminal or a log may show it: control characters
 * (C0, DEL, C1 also as U+0080-U+009F in UTF-8), bytes that are no UTF-8 and
 * the backslash written as escapes, as `ls -b` does.  Places up to
 * buffer_size - 1 bytes and a NUL; returns the escaped length. */
WMH_API size_t wmh_escape_name(const char *name, size_t size, char *buffer, size_t buffer_size);

#ifdef __cplusplus
}
#endif

#endif /* WORDMARC_HOST_H */
