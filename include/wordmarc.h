/*
 * wordmarc.h -- public interface of the WordMARC document filter module.
 *
 * A host loads libwordmarc.so, fills a RoutineTable with VwGetRtns (or
 * calls the exported entry points by name), and for each document:
 *
 *   proc = VwAllocProc();                      filter block
 *   VwLocalUp(file, &stream, proc);            input stream over a HostFile
 *   VwSetSoRtn(id, routine, proc) ...          register output routines
 *   VwSetUser(user1, user2, proc);             handed back to every routine
 *   VwStreamOpen(stream, 0, 0, &info, proc);   WM_OK: a WordMARC document
 *   VwStreamSection(stream, proc);
 *   VwStreamRead(stream, proc) ...             until the break routine says
 *                                              SO_BREAK_STOP
 *   VwLocalDown(stream, &file); VwFreeProc(proc);
 *
 * All records are little-endian with 8-byte pointers (4-byte in the 32-bit
 * WebAssembly build, where the module is linked into its host's program).
 * Every output routine receives its own arguments first and then user1 and
 * user2.
 */
#ifndef WORDMARC_H
#define WORDMARC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(WORDMARC_BUILDING_MODULE)
#define WM_API __attribute__((visibility("default")))
#else
#define WM_API
#endif

/* ---- Opaque per-document objects ------------------------------------ */

typedef struct ProcBlock ProcBlock;     /* filter block, 1792 bytes */
typedef struct InputStream InputStream; /* read buffer over a HostFile */

#define WM_PROC_BLOCK_SIZE 1792
#define WM_SAVED_STATE_SIZE 156 /* what VwGetData / VwSetData copy */
#define WM_DECODER_STATE_SIZE 572

/* ---- Results ---------------------------------------------------------- */

/* Entry points that report an outcome return WM_OK on success, a positive
 * value for a normal outcome that is not a success, and a negative value
 * when a call of the host failed. */
#define WM_OK 0
#define WM_OPEN_NOT_A_DOCUMENT 9 /* VwStreamOpen: the file holds no format record */
#define WM_POSITION_FAILED (-1)  /* VwStreamSeek: the host's seek failed */

/* Global option that sets the input buffer, a 32-bit count of kilobytes. */
#define WM_OPTION_BUFFER_KB 112
#define WM_DEFAULT_BUFFER_BYTES 2048 /* when the option is unset or 0 */

/* ---- Saved state -------------------------------------------------------- */

/* The 156 bytes VwGetData and VwSetData copy, as the module lays them out.
 * A host may adjust fields between chunks (see tabCount and indentTwips). */
typedef struct WmSavedState {
  int32_t formatPos;   /* 5 before the position after the format escape's code */
  int32_t tabTablePos; /* count byte of the last tab table met; 0: none */
  /* Attribute flags, 1 from the open of an attribute to its close; each is
   * named after its attribute code. */
  uint8_t attr2Open;  /* SO_ATTRIBUTE_BOLD */
  uint8_t attr4Open;  /* SO_ATTRIBUTE_ITALIC */
  uint8_t attr11Open; /* SO_ATTRIBUTE_LOWERED */
  uint8_t attr10Open; /* SO_ATTRIBUTE_RAISED */
  uint8_t attr3Open;  /* SO_ATTRIBUTE_UNDERLINE */
  uint8_t pad0;
  int16_t tabCount;           /* tab stop the current line has reached, 0 to 100;
                                 a paragraph break read on resets it to 0 */
  uint16_t pageBreakArmed;    /* escape 11 seen: the next byte 4 is a page break */
  uint16_t spacingHalfLines;  /* line spacing in units of 120 twips */
  int32_t leftMargin;         /* twips */
  int32_t rightMargin;        /* twips */
  int32_t indentTwips;        /* a paragraph break read on resets it to 0 */
  uint8_t alignChars[100];    /* alignment character of each tab stop */
  uint8_t decimalTabBits[13]; /* bit i % 8 of byte i / 8: stop i is a decimal tab */
  uint8_t reserved[11];
} WmSavedState;

/* ---- The host's file object ------------------------------------------ */

/* A record of function slots; each function gets the object itself first.
 * The module uses slots 1, 3, 4, 5, 7 and 8 and never touches the others. */
typedef struct HostFile HostFile;
struct HostFile {
  void *reserved0;
  /* 0 on success with *count bytes placed at buf (0 at end of file). */
  int32_t (*read)(HostFile *self, void *buf, uint32_t wanted, uint32_t *count);
  void *reserved2;
  /* whence 0: from the start, 2: from the end.  0 on success. */
  int32_t (*seek)(HostFile *self, int32_t whence, int32_t offset);
  /* Stores the current position; 0 on success. */
  int32_t (*tell)(HostFile *self, int32_t *position);
  /* Asked with code 24: an answer of 0 permits seek64/tell64. */
  int32_t (*query)(HostFile *self, int32_t code, intptr_t zero);
  void *reserved6;
  int32_t (*seek64)(HostFile *self, int32_t whence, int64_t offset); /* may be null */
  int32_t (*tell64)(HostFile *self, int64_t *position);              /* may be null */
};

#define WM_HOSTFILE_QUERY_64BIT 24
#define WM_HOSTFILE_SEEK_SET 0 /* seek whence: from the start */
#define WM_HOSTFILE_SEEK_END 2 /* seek whence: from the end */

/* ---- Output routines ---------------------------------------------------- */

/* Registrable routine IDs: SO_ID_FIRST to SO_ID_LOW_LAST and SO_ID_HIGH_FIRST
 * to SO_ID_LAST, SO_ROUTINE_SLOTS in all; a registration under any other ID
 * changes nothing. */
enum {
  SO_ID_FIRST = 1,
  SO_ID_LOW_LAST = 118,
  SO_ID_HIGH_FIRST = 121,
  SO_ID_LAST = 148,
  SO_ROUTINE_SLOTS = 146
};

/* Routine IDs the decoder calls. */
enum {
  SO_EMIT_CHAR = 1,
  SO_EMIT_SPECIAL = 2,
  SO_EMIT_TAB_STOP = 4,
  SO_EMIT_BREAK = 5,
  SO_DECLARE_SECTION = 18,
  SO_REPORT_FAILURE = 20,
  SO_SET_SPACING = 33,
  SO_SET_PROPERTY = 141
};

/* One tab stop, valid only during the SOEmitTabStop call. */
typedef struct TabStopRecord {
  int32_t kind;        /* SO_TAB_PLAIN, or SO_TAB_ALIGNED on alignChar */
  int32_t alignChar;   /* 0 for SO_TAB_PLAIN */
  int32_t leaderChar;  /* always SO_TAB_LEADER */
  int32_t tabPosition; /* twips */
} TabStopRecord;

/* Any output routine, as stored by VwSetSoRtn; cast to one of the types below. */
typedef void (*SORoutine)(void);

typedef void (*SOEmitCharFn)(int32_t character, uint64_t user1, uint64_t user2);
typedef void (*SOEmitSpecialFn)(int32_t special, uint64_t user1, uint64_t user2);
typedef void (*SOEmitTabStopFn)(const TabStopRecord *stop, uint64_t user1, uint64_t user2);
/* SO_BREAK_STOP stops VwStreamRead; anything else lets decoding go on.
 * Only the low 16 bits of the answer are read. */
typedef uint16_t (*SOEmitBreakFn)(int32_t type, int32_t zero, uint64_t user1, uint64_t user2);
typedef void (*SODeclareSectionFn)(int32_t a, int32_t b, int32_t c, uint64_t user1, uint64_t user2);
typedef void (*SOReportFailureFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef void (*SOSetSpacingFn)(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t user1,
                               uint64_t user2);
typedef void (*SOSetPropertyFn)(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t user1,
                                uint64_t user2);

/* SOEmitSpecial codes */
enum {
  SO_SPECIAL_TAB = 1,     /* control bytes 9 and 8 */
  SO_SPECIAL_BYTE7 = 3,   /* control byte 7 */
  SO_SPECIAL_ESCAPE3 = 4, /* escape 3 */
  SO_SPECIAL_BYTE6 = 6,   /* control byte 6 */
  SO_SPECIAL_BYTE5 = 7    /* control byte 5 */
};

/* SOEmitBreak types */
enum { SO_BREAK_PARAGRAPH = 1, SO_BREAK_END_OF_DOCUMENT = 2 };

/* SOEmitBreak answers: SO_BREAK_STOP makes VwStreamRead return. */
enum { SO_BREAK_GO_ON = 0, SO_BREAK_STOP = 1 };

/* TabStopRecord kinds, and the leader character of every stop (a space) */
enum { SO_TAB_PLAIN = 1, SO_TAB_ALIGNED = 4 };
enum { SO_TAB_LEADER = 32 };

/* SOSetSpacing mode: twips is the line spacing */
enum { SO_SPACING_TWIPS = 3 };

/* The character SOEmitChar receives for a byte read past the end of input. */
#define SO_CHAR_PAST_END 0xFFFF

/* SOReportFailure codes */
enum { SO_FAILURE_SPACING_UNREADABLE = 1 }; /* the format record's line spacing */

/* SOSetProperty selectors */
enum {
  SO_PROPERTY_ATTRIBUTE = 8, /* a: attribute code, b: SO_ATTRIBUTE_OPEN or _CLOSE */
  SO_PROPERTY_REGION = 12,   /* a: SO_REGION_BEGIN or SO_REGION_END */
  SO_PROPERTY_INDENT = 13,   /* a: indent in twips */
  SO_PROPERTY_TAB_SET_BEGIN = 21,
  SO_PROPERTY_TAB_SET_END = 23
};

enum { SO_ATTRIBUTE_CLOSE = 0, SO_ATTRIBUTE_OPEN = 1 };
enum { SO_REGION_END = 1, SO_REGION_BEGIN = 3 };

/* Attribute codes of SO_PROPERTY_ATTRIBUTE, named by what they look like;
 * the escape names are the same codes by what sets them. */
enum {
  SO_ATTRIBUTE_BOLD = 2,      /* one character, escape 7 flag 0x40 */
  SO_ATTRIBUTE_UNDERLINE = 3, /* one character, escape 7 flag 0x20 */
  SO_ATTRIBUTE_ITALIC = 4,    /* escape 4 on, escape 5 off */
  SO_ATTRIBUTE_RAISED = 10,   /* escape 8 with a position above 7 */
  SO_ATTRIBUTE_LOWERED = 11,  /* escape 8 with a position of 6 or less */
  SO_ATTRIBUTE_OUTLINED = 12, /* the one character of escape 6 */
  SO_ATTRIBUTE_ESCAPE7_BIT40 = SO_ATTRIBUTE_BOLD,
  SO_ATTRIBUTE_ESCAPE7_BIT20 = SO_ATTRIBUTE_UNDERLINE,
  SO_ATTRIBUTE_ESCAPE4 = SO_ATTRIBUTE_ITALIC,
  SO_ATTRIBUTE_ESCAPE6 = SO_ATTRIBUTE_OUTLINED
};

/* ---- Records the host provides ------------------------------------------ */

/* The module's identity, as the identity record holds it and VwStreamOpen reports it. */
#define WM_MODULE_ID 1018
#define WM_FORMAT_ID 120
#define WM_FORMAT_NAME "WORDMARC"
#define WM_FILE_INFO_FLAGS 0x00010100

/* Filled by VwStreamOpen: bytes 0-7 and 24-32 are written, nothing else. */
typedef struct FileInfo {
  uint32_t formatId; /* WM_FORMAT_ID */
  uint32_t flags;    /* WM_FILE_INFO_FLAGS */
  uint8_t hostOwned[16];
  char formatName[9]; /* WM_FORMAT_NAME */
  uint8_t hostTail[7];
} FileInfo;

/* VwGetRtns counts: how many entries a count fills (the last two always). */
enum {
  WM_RTNS_COUNT_BASIC = 1,     /* entries 0 to 17 */
  WM_RTNS_COUNT_SPECIAL = 19,  /* and entry 18 */
  WM_RTNS_COUNT_EXTENDED = 23, /* and entries 19 to 22 */
  WM_RTNS_COUNT_ALL = 30,      /* and entries 23 to 33 */
  WM_RTNS_ENTRY_COUNT = 36
};

/* Table of entry points filled by VwGetRtns. */
typedef struct RoutineTable {
  void *entries[WM_RTNS_ENTRY_COUNT];
} RoutineTable;

/* Where VwGetRtns puts each entry point. */
enum {
  WM_RTN_STREAM_OPEN = 0,
  WM_RTN_STREAM_SECTION = 1,
  WM_RTN_STREAM_READ = 2,
  WM_RTN_STREAM_TELL = 3,
  WM_RTN_STREAM_SEEK = 4,
  WM_RTN_GET_INFO = 5,
  WM_RTN_GET_DATA = 6,
  WM_RTN_SET_DATA = 7,
  WM_RTN_LOCAL_UP = 8,
  WM_RTN_LOCAL_DOWN = 9,
  WM_RTN_ALLOC_PROC = 10,
  WM_RTN_FREE_PROC = 11,
  WM_RTN_SET_USER = 12,
  WM_RTN_SET_SO_RTN = 13,
  WM_RTN_STREAM_CLOSE = 14,
  WM_RTN_STREAM_READ_RECORD = 17,
  WM_RTN_DO_SPECIAL = 18
};

/* Entries VwGetRtns writes as null: the pair between the basic entry points,
 * the extended and the remaining entries when the count asks for them, and
 * the last two on every call. */
enum {
  WM_RTN_GAP_FIRST = 15,
  WM_RTN_GAP_LAST = 16,
  WM_RTN_EXTENDED_FIRST = 19,
  WM_RTN_EXTENDED_LAST = 22,
  WM_RTN_REMAINING_FIRST = 23,
  WM_RTN_REMAINING_LAST = 33,
  WM_RTN_ALWAYS_NULL_FIRST = 34,
  WM_RTN_ALWAYS_NULL_LAST = 35
};

/* The module's identity record (exported data, 360 bytes). */
typedef struct WmOverlayId {
  uint16_t moduleId;  /* WM_MODULE_ID */
  uint8_t formatId;   /* WM_FORMAT_ID */
  char formatName[9]; /* WM_FORMAT_NAME */
  uint8_t reserved[348];
} WmOverlayId;

/* VwGetInfo results */
enum { WM_INFO_NOT_ANSWERED = 0, WM_INFO_ANSWERED = 1 };

/* VwGetInfo query types */
enum {
  WM_INFO_SAVED_STATE_SIZE = 1,   /* 16-bit 156 */
  WM_INFO_DECODER_STATE_SIZE = 2, /* 16-bit 572 */
  WM_INFO_TYPE3 = 3,              /* 16-bit 0 */
  WM_INFO_TYPE4 = 4,              /* 16-bit 400 */
  WM_INFO_TYPE5 = 5,              /* 16-bit 440 */
  WM_INFO_TYPE6 = 6,              /* 16-bit 1 */
  WM_INFO_MODULE_ID = 7,          /* 16-bit, the identity record's moduleId */
  WM_INFO_BUILD_DATE = 8,         /* "Mmm dd yyyy" and a NUL, 12 bytes */
  WM_INFO_BUILD_TIME = 9,         /* "hh:mm:ss" and a NUL, 9 bytes */
  WM_INFO_TYPE10 = 10,            /* 16-bit 0 */
  WM_INFO_TYPE11 = 11,            /* 16-bit 0 */
  WM_INFO_BYTE_ORDER = 12,        /* 32-bit WM_BYTE_ORDER_MARK */
  WM_INFO_TYPE13 = 13,            /* 32-bit 0 */
  WM_INFO_TYPE_COUNT = 14         /* this and higher types are not answered */
};
#define WM_BYTE_ORDER_MARK 0x12345678u /* bytes 78 56 34 12 in memory */

/* ---- Exported data ------------------------------------------------------- */

extern WM_API WmOverlayId VwWmOverlayId;
/* Points at a NUL byte directly followed by the version text and its NUL. */
extern WM_API const char *version;

/* ---- Entry points -------------------------------------------------------- */

/* Fills table: count selects how much (entries 34 and 35 are always written). */
WM_API void VwGetRtns(RoutineTable *table, uint16_t count);

/* WM_OK: a format record was found and the stream is rewound to 0;
 * WM_OPEN_NOT_A_DOCUMENT: none was found. */
WM_API int32_t VwStreamOpen(InputStream *stream, intptr_t a, intptr_t b, FileInfo *info,
                            ProcBlock *proc);
/* Declares the single section with SODeclareSection(0, 0, 0); returns WM_OK. */
WM_API int32_t VwStreamSection(InputStream *stream, ProcBlock *proc);
/* Decodes until the break routine answers SO_BREAK_STOP, or to the end of the
 * document; returns WM_OK. */
WM_API int32_t VwStreamRead(InputStream *stream, ProcBlock *proc);
/* Stores the logical position; WM_OK, or WM_POSITION_FAILED for a null stream. */
WM_API int32_t VwStreamTell(InputStream *stream, int32_t *position);
/* Moves to an absolute logical position; WM_OK, or WM_POSITION_FAILED when the
 * host's seek failed. */
WM_API int32_t VwStreamSeek(InputStream *stream, const int32_t *position);
/* WM_INFO_ANSWERED when type was answered at out, WM_INFO_NOT_ANSWERED otherwise. */
WM_API int32_t VwGetInfo(void *out, uint16_t type);
/* Copy the 156-byte saved state out of / into the block. */
WM_API void VwGetData(void *save, ProcBlock *proc);
WM_API void VwSetData(const void *save, ProcBlock *proc);
/* Creates the stream (null on heap exhaustion) and resets every routine slot. */
WM_API void VwLocalUp(HostFile *file, InputStream **streamOut, ProcBlock *proc);
/* Frees the stream and hands the file object back. */
WM_API void VwLocalDown(InputStream *stream, HostFile **fileOut);
/* A zeroed block from the host allocator, or null. */
WM_API ProcBlock *VwAllocProc(void);
WM_API void VwFreeProc(ProcBlock *proc);
WM_API void VwSetUser(uint64_t user1, uint64_t user2, ProcBlock *proc);
/* A null routine registers the no-op; IDs that are not registrable are ignored. */
WM_API void VwSetSoRtn(uint16_t id, SORoutine routine, ProcBlock *proc);

/* Entry points with nothing to do. */
WM_API void VwStreamClose(void);
WM_API void VwStreamReadRecord(void);
WM_API int32_t VwDoSpecial(void);
WM_API void VwGetSectionDataFunc(void);
WM_API void VwSetSectionDataFunc(void);

/* The default output routine: does nothing, and answers SO_BREAK_GO_ON where
 * an answer is read. */
WM_API int32_t SODummy(void);

#ifdef __cplusplus
}
#endif

#endif /* WORDMARC_H */
