// Record framing: a 2-byte length header, content, a 2-byte trailer.
// RecordGetToken starts records; RecordGetByte reads content and drops the
// trailer where the record ends.
#ifndef WORDMARC_RECORD_READER_H
#define WORDMARC_RECORD_READER_H

#include <cstdint>

#include "decoder/decoder_state.h"
#include "input/input_stream.h"
#include "wordmarc_format.h"

namespace wm {

// The next content byte, or kEndOfInput.  When the record ends here its
// trailer is dropped; the byte is delivered even when the trailer is cut off
// by the end of the input, and the record counts as finished either way.
inline int RecordGetByte(InputStream *s, DecoderState &st) {
  const int b = StreamGetByte(s);
  st.recordLeft = static_cast<int16_t>(st.recordLeft - 1);
  if (st.recordLeft > wmformat::kRecordTrailerBytes) [[likely]]
    return b;
  if (StreamGetByte(s) != kEndOfInput) StreamGetByte(s);
  st.recordLeft = 0;
  return b;
}

// The next token: a content byte, the escape byte for an escape (with its length
// and code bytes stored), or kEndOfInput.
inline int RecordGetToken(InputStream *s, DecoderState &st, uint16_t *code, int16_t *length) {
  if (st.recordLeft == 0) {
    const int high = StreamGetByte(s);
    if (high == kEndOfInput) return kEndOfInput;
    const int highPart = high > wmformat::kMaxLengthHighByte ? 0 : high * 256;
    st.recordLeft = static_cast<int16_t>(highPart);
    const int low = StreamGetByte(s);
    if (low == kEndOfInput) return kEndOfInput;
    st.recordLeft = static_cast<int16_t>(highPart + low - wmformat::kRecordHeaderBytes);
  }
  const int t = RecordGetByte(s, st);
  if (t == wmformat::kEscapeByte) [[unlikely]] {
    *length = static_cast<int16_t>(RecordGetByte(s, st));
    *code = static_cast<uint16_t>(RecordGetByte(s, st));
  }
  return t;
}

// n content bytes read and dropped; nothing when n is 0 or less.
inline void RecordSkip(InputStream *s, DecoderState &st, int n) {
  for (int i = 0; i < n; ++i) RecordGetByte(s, st);
}

// Discards the rest of the record, trailer included, with raw reads.
inline void RecordSkipRest(InputStream *s, DecoderState &st) {
  for (int i = 0; i < st.recordLeft; ++i) StreamGetByte(s);
  st.recordLeft = 0;
}

// Read right after the code byte of the format escape: where its record
// begins when the escape is the record's first content.
inline int32_t FormatPosition(const InputStream *s) {
  return StreamPosition(s) - (wmformat::kRecordHeaderBytes + wmformat::kEscapeHeaderBytes);
}

}  // namespace wm

#endif
