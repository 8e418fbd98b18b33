/*
 * wordmarc_host_testing.h -- the host library's instruments for tests,
 * fuzzers and benchmarks: files that misbehave on purpose, counters and a
 * log of every call the module makes to a file, and the raw tables for a
 * program that drives the module itself.
 *
 * Not part of the installed library: these functions exist only in the
 * static test build (the CMake target wordmarc_host_testing), which has the
 * whole interface of wordmarc_host.h besides.
 */
#ifndef WORDMARC_HOST_TESTING_H
#define WORDMARC_HOST_TESTING_H

#include "wordmarc.h"
#include "wordmarc_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The file's slot table, for a program that drives the module itself. */
WMH_API HostFile *wmh_file_host(wmh_file *file);
/* Back to position 0 with counters, call log and fault call numbers cleared. */
WMH_API void wmh_file_reset(wmh_file *file);
/* Copies the module's entry table, for a program that drives it itself. */
WMH_API void wmh_module_entry_table(const wmh_module *module, RoutineTable *table);

/* Which positioning path the file offers the module (wmh_file_faults.path). */
enum {
  WMH_PATH_AS_MADE = 0, /* as the file was made: 64-bit for every kind */
  WMH_PATH_32 = 1,      /* query(24) answers 1, no seek64/tell64 slots */
  WMH_PATH_64 = 2,      /* query(24) answers 0, both 64-bit slots */
  WMH_PATH_CUSTOM = 3   /* query_answer, offer_seek64 and offer_tell64 below */
};

/* Ways to make a file misbehave, for tests, fuzzers and benchmarks.  Call
 * numbers count from 1 per kind since the file was made or reset, 0 is never;
 * all zero: an honest file. */
typedef struct wmh_file_faults {
  uint32_t struct_size;            /* sizeof(wmh_file_faults): WMH_FILE_FAULTS_INIT */
  uint32_t max_read_bytes;         /* 0: a read places all it can; else at most this many */
  uint32_t fail_read_call;         /* this read fails (returns -1) */
  int32_t fail_reads_from_then_on; /* 1: and every later read too */
  uint32_t failed_read_count;      /* what a failing read stores as its count */
  uint32_t fail_seek_call;         /* this seek (32- or 64-bit) fails */
  uint32_t fail_tell_call;         /* this tell (32- or 64-bit) fails and stores nothing */
  uint32_t overstate_read_call;    /* this read reports overstate_by bytes more than placed */
  int32_t overstate_every_read;    /* 1: every read that places bytes overstates */
  uint32_t overstate_by;
  int32_t ignore_positions; /* 1: seeks succeed and move nothing; reads run on */
  int64_t tell_skew;        /* tell reports the position plus this */
  int32_t poison_byte;      /* 1 to 256: the first read fills all it was asked
                               for with poison_byte - 1 before placing bytes */
  int32_t path;             /* WMH_PATH_* */
  int32_t query_answer;     /* WMH_PATH_CUSTOM: the answer to query(24) */
  int32_t offer_seek64;     /* WMH_PATH_CUSTOM: the seek64 slot is filled */
  int32_t offer_tell64;     /* WMH_PATH_CUSTOM: the tell64 slot is filled */
  /* 0: no limit; else overstating stops once the counts since the file was
   * made or reset have reported this many bytes beyond those placed (of each
   * read's excess, what fits in the size it asked for).  With short reads and
   * ignore_positions an unbounded excess makes the module decode a whole
   * buffer for every byte or two it advances. */
  uint64_t overstate_limit;
} wmh_file_faults;
#define WMH_FILE_FAULTS_INIT WMH_SIZED_INIT(wmh_file_faults)

/* Replaces the file's faults; ignore_positions needs a file whose bytes the
 * library holds or reads itself. */
WMH_API int wmh_file_set_faults(wmh_file *file, const wmh_file_faults *faults, wmh_error *error);

/* What the module asked of the file; always counted. */
typedef struct wmh_file_counters {
  uint64_t reads, seeks, tells, queries; /* seeks and tells: 32- and 64-bit together */
  uint64_t seeks64, tells64;             /* of which through the 64-bit slots */
  uint64_t bytes_requested;              /* the sizes reads asked for */
  uint64_t bytes_placed;                 /* the bytes reads placed */
  uint64_t failures;                     /* calls that failed, faults included */
  uint32_t first_read_size;              /* the size the first read asked for */
  uint64_t reads_of_other_sizes;         /* reads that asked for another size than the first */
  uint64_t bad_arguments; /* calls with a null pointer or a nonzero reserved argument */
} wmh_file_counters;

WMH_API void wmh_file_counters_of(const wmh_file *file, wmh_file_counters *counters);

/* One call of the module to the file, as the call log keeps it. */
enum {
  WMH_FILE_READ = 1,
  WMH_FILE_SEEK = 2,
  WMH_FILE_TELL = 3,
  WMH_FILE_QUERY = 4,
  WMH_FILE_SEEK64 = 5,
  WMH_FILE_TELL64 = 6
};
typedef struct wmh_file_call {
  int32_t kind;   /* WMH_FILE_* */
  int32_t result; /* what the slot returned */
  int64_t a;      /* read: bytes asked for; seek: whence; query: code */
  int64_t b;      /* read: bytes placed; seek: offset; tell: position stored, -1 when it failed */
  int64_t at;     /* the file's position before the call */
} wmh_file_call;

/* Starts (1) or stops (0) keeping a log of every call; starting clears it. */
WMH_API void wmh_file_log_calls(wmh_file *file, int enable);
/* Calls in the log. */
WMH_API size_t wmh_file_call_count(const wmh_file *file);
/* The index-th call of the log; WMH_ERR_ARGUMENT past its end. */
WMH_API int wmh_file_call_at(const wmh_file *file, size_t index, wmh_file_call *call);
/* One call as text, "read(2048) -> 100 = 0", "seek(0, 5) = 0", "tell -> 7 = 0";
 * as snprintf: the length of the whole text, of which size - 1 bytes are written. */
WMH_API size_t wmh_file_call_text(const wmh_file_call *call, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* WORDMARC_HOST_TESTING_H */
