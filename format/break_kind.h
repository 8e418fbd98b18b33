// What a break of type 1 was, told from the bytes behind the position the
// decoder stood at when it reported it: a paragraph break (byte 13) and a
// page break (byte 4) reach a host alike.  The numbers are those the host
// interface gives a break's kind (WMH_BREAK_*), so that one type serves
// both sides of it.
#ifndef WORDMARC_FORMAT_BREAK_KIND_H
#define WORDMARC_FORMAT_BREAK_KIND_H

#include <cstdint>

#include "wordmarc_format.h"

namespace wmformat {

// kUnknown: the byte behind the position is not at hand (a caller's stream
// keeps only the bytes of its last reads).
enum class BreakKind : int32_t { kParagraph = 1, kPage = 2, kEndOfDocument = 3, kUnknown = 4 };

struct BreakSite {
  BreakKind kind;
  bool endsRecord;  // the decoder can resume here: the break byte ended its record
};

// byteAt(offset) gives the byte at offset, or a negative number where it is
// not known; it is asked only for the bytes the answer needs.
template <typename ByteAt>
BreakSite ClassifyBreak(int64_t position, const ByteAt &byteAt) {
  // The break byte is the last the decoder took: right behind the position,
  // where the break lies inside its record, or behind the trailer it
  // dropped with it when it ended the record.
  const int behind = byteAt(position - 1);
  if (behind < 0) return {BreakKind::kUnknown, true};
  if (behind == kPageBreakByte) return {BreakKind::kPage, false};
  if (behind == kParagraphByte) return {BreakKind::kParagraph, false};
  const int beforeTrailer = byteAt(position - 1 - kRecordTrailerBytes);
  if (beforeTrailer < 0) return {BreakKind::kUnknown, true};  // not among the bytes kept
  if (beforeTrailer == kPageBreakByte) return {BreakKind::kPage, true};
  return {BreakKind::kParagraph, true};
}

}  // namespace wmformat

#endif
