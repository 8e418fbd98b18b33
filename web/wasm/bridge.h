/*
 * bridge.h -- what the page's JavaScript calls in the WebAssembly program.
 *
 * Addresses and sizes cross as 32-bit numbers: the program's pointers are
 * 64 bits wide inside (see toolchain.cmake), but its memory is a 32-bit
 * WebAssembly memory, and JavaScript handles 32-bit numbers without BigInt.
 *
 * Output does not stay in the program's memory: a conversion hands it to
 * the JavaScript import wmw_js_output piece by piece as it is made, and
 * reports how far it has read the document through wmw_js_progress.
 */
#ifndef WORDMARC_WEB_BRIDGE_H
#define WORDMARC_WEB_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results: WMW_OK, or a negative code with a message from wmw_message. */
enum {
  WMW_OK = 0,
  WMW_NOT_A_DOCUMENT = -1, /* the module's open refused the bytes */
  WMW_NO_MEMORY = -3,
  WMW_UNSUPPORTED = -4, /* a format this build does not have */
  WMW_FAILED = -5       /* anything else; see the message */
};

/* Formats of wmw_convert. */
enum { WMW_TEXT = 1, WMW_HTML = 2, WMW_ODT = 4, WMW_DOCX = 5 };

/* Memory for the bytes JavaScript hands over; 0 when there is none. */
uint32_t wmw_alloc(uint32_t size);
void wmw_free(uint32_t address);

/* A document over size bytes at address, which the document takes over (it
 * frees them when closed); 0 when there is no memory. */
uint32_t wmw_open(uint32_t address, uint32_t size);
void wmw_close(uint32_t document);

/* Reads the document to its end, reporting progress, and judges it with the
 * host library's verdict (wmh_examine).  out: four int32, the verdict's kind
 * (WMH_VERDICT_*), paragraphs, page breaks, the module's open result; its
 * word is wmw_verdict_word's.  WMW_OK whatever the verdict; wmw_message says
 * what gave it away ("ends inside a record (...)"; for a document whose
 * records are not a document's, what is wrong with them). */
int32_t wmw_identify(uint32_t document, uint32_t out);
/* The last verdict's word, as `wordmarc info --json` gives it: "sound",
 * "ends inside a record", "does not look like a document" or "not a
 * document"; NUL-terminated. */
uint32_t wmw_verdict_word(uint32_t document);

/* Converts the document; output goes to wmw_js_output.  charset and title
 * are NUL-terminated UTF-8 at those addresses, 0 for the defaults. */
int32_t wmw_convert(uint32_t document, int32_t format, int32_t expand_tabs, uint32_t charset,
                    uint32_t title);

/* Paragraph by paragraph, bytes 128-255 through charset (0: latin1): a
 * reader, 0 with the document's message on failure. */
uint32_t wmw_paragraphs_open(uint32_t document, uint32_t charset);
/* WMW_OK with the next paragraph at out (see WmwParagraph), 1 after the last. */
int32_t wmw_paragraphs_next(uint32_t reader, uint32_t out);
void wmw_paragraphs_close(uint32_t reader);

/* One paragraph as JavaScript reads it: ten 32-bit fields.  The text is
 * UTF-8; runs are (offset, length, style) triples of uint32 into it, tab
 * stops (kind, position, align_byte, align_char, leader_char) of int32;
 * all valid until the next call on the reader. */
typedef struct WmwParagraph {
  uint32_t index;
  uint32_t text, text_size;
  uint32_t runs, run_count;
  uint32_t tab_stops, tab_stop_count;
  int32_t indent, spacing;
  int32_t page_break; /* 1 when a page break ended it */
} WmwParagraph;

/* The message of the document's last failure, NUL-terminated UTF-8. */
uint32_t wmw_message(uint32_t document);
/* "module <version>; host library <version>". */
uint32_t wmw_versions(void);

#ifdef __cplusplus
}
#endif

#endif
