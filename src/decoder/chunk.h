// What the handlers of one VwStreamRead call share, and the small steps
// several of them take.
#ifndef WORDMARC_CHUNK_H
#define WORDMARC_CHUNK_H

#include <cstdint>

#include "decoder/decoder_state.h"
#include "decoder/output_routines.h"
#include "decoder/record_reader.h"
#include "input/input_stream.h"
#include "wordmarc_format.h"
#include "wordmarc_layout.h"

namespace wm {

struct Chunk {
  InputStream *stream;
  ProcBlock *proc;
  DecoderState &st;
  uint16_t regionOpen;   // escape 14 began a region not yet ended
  uint16_t tabScanDone;  // the decimal-tab look-ahead ran for this paragraph

  int Byte() { return RecordGetByte(stream, st); }
  void Skip(int n) { RecordSkip(stream, st, n); }
  void SkipRest() { RecordSkipRest(stream, st); }
};

// The token that ended its record starts the tab count of the next line afresh.
inline void LineReset(Chunk &c) {
  if (c.st.recordLeft == 0) c.st.saved.tabCount = 0;
}

// A new line of tabs: the count from the first stop, and a fresh look-ahead.
inline void RestartTabLine(Chunk &c) {
  c.st.saved.tabCount = 0;
  c.tabScanDone = 0;
}

// The end of the open region, if there is one.
inline void EndRegion(Chunk &c) {
  if (c.regionOpen) SetProperty(c.proc, SO_PROPERTY_REGION, SO_REGION_END, 0);
  c.regionOpen = 0;
}

// Back to no indent; the host hears of it only when there was one.
inline void ResetIndent(Chunk &c) {
  if (c.st.saved.indentTwips != 0) SetProperty(c.proc, SO_PROPERTY_INDENT, 0, 0);
  c.st.saved.indentTwips = 0;
}

// The line spacing the state holds, reported in twips.
inline void ReportSpacing(const Chunk &c) {
  SetSpacing(c.proc, static_cast<int32_t>(uint32_t{c.st.saved.spacingHalfLines} *
                                          wmformat::kTwipsPerHalfLine));
}

// Escape handlers, by code from 0 to the last.
using EscapeHandler = void (*)(Chunk &c, int16_t length);
extern const EscapeHandler kEscapeHandlers[wmformat::kLastEscapeCode + 1];

// Format record and tab stops.
void FormatEscape(Chunk &c, int16_t length);
void ReissueTabTable(Chunk &c);
void DecimalTabScan(Chunk &c);

}  // namespace wm

#endif
