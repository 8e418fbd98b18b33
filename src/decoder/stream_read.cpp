// The content decoding loop: chunk start, token dispatch, control bytes,
// the character path and the breaks.
#include <algorithm>

#include "decoder/chunk.h"
#include "interface/output_routines.h"

namespace wm {
namespace {

constexpr int32_t kOpen = 1;
constexpr int32_t kClose = 0;

// The reference build takes every character through the record reader.
#ifdef WORDMARC_REFERENCE_DECODER
constexpr bool kTakeCharacterRuns = false;
#else
constexpr bool kTakeCharacterRuns = true;
#endif

void StartChunk(Chunk &c) {
  DecoderState &st = c.st;
  st.recordLeft = 0;
  if (st.attr2Open) SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 2, kOpen);
  if (st.attr4Open) SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 4, kOpen);
  if (st.attr11Open) SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 11, kOpen);
  if (st.attr10Open) SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 10, kOpen);
  if (st.attr3Open) SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 3, kOpen);
  SetSpacing(c.proc, static_cast<int32_t>(uint32_t{st.spacingHalfLines} * 120));
  SetProperty(c.proc, SO_PROPERTY_INDENT, st.indentTwips, 0);
  ReissueTabTable(c);
  c.regionOpen = 0;
  c.tabScanDone = 0;
}

// Attributes 2 and 3 last for one character: the next one closes them.
inline void CharacterPath(Chunk &c, int token) {
  DecoderState &st = c.st;
  if (st.attr2Open) [[unlikely]] {
    st.attr2Open = 0;
    SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 2, kClose);
  }
  if (st.attr3Open) [[unlikely]] {
    st.attr3Open = 0;
    SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, 3, kClose);
  }
  EmitChar(c.proc, static_cast<uint16_t>(token));
  LineReset(c);
}

// A run of plain characters (14 to 26, 28 to 255) taken straight from the
// buffer.  While the next byte is in the buffer and is not the last content
// byte of its record, the record reader would deliver it with no header, no
// trailer and no line reset, and with attributes 2 and 3 closed the character
// path would only emit it.  Before every call the position and the record
// count stand where the token-by-token path leaves them; a routine that moves
// the stream or reopens an attribute ends the run.  Out of line, so that the
// loop has the registers to itself.
[[gnu::noinline]] void CharacterRun(InputStream *s, ProcBlock *proc) {
  DecoderState &st = proc->state;
  int32_t remaining = s->remaining;
  int16_t recordLeft = st.recordLeft;
  const int32_t n = std::min<int32_t>(remaining, recordLeft - 3);
  if (n <= 0 || (st.attr2Open | st.attr3Open) != 0) return;
  const uint8_t *p = s->cursor;
  const uint8_t *const end = p + n;
  while (p != end && *p > 13 && *p != kEscapeByte) {
    const uint16_t b = *p++;
    s->remaining = --remaining;
    st.recordLeft = --recordLeft;
    EmitChar(proc, b);
    if (s->remaining != remaining) return;  // the routine moved the stream
    if ((st.attr2Open | st.attr3Open) != 0) break;
  }
  s->cursor = p;
}

inline void Special(Chunk &c, int32_t code) {
  EmitSpecial(c.proc, code);
  LineReset(c);
}

void EndRegion(Chunk &c) {
  if (c.regionOpen) SetProperty(c.proc, SO_PROPERTY_REGION, 1, 0);
}

// Byte 13.  The break goes first: a host that stops here keeps the indent in
// its saved state, and the next chunk reports it again.
bool ParagraphBreak(Chunk &c) {
  if (EmitBreak(c.proc, SO_BREAK_PARAGRAPH) == 1) return true;
  EndRegion(c);
  c.st.tabCount = 0;
  if (c.st.indentTwips != 0) SetProperty(c.proc, SO_PROPERTY_INDENT, 0, 0);
  c.st.indentTwips = 0;
  c.regionOpen = 0;
  c.tabScanDone = 0;
  return false;
}

// Byte 4 after escape 11.  Region end and indent reset come before the break.
bool PageBreak(Chunk &c) {
  DecoderState &st = c.st;
  if (st.pageBreakArmed == 0) return false;
  st.pageBreakArmed = 0;
  EndRegion(c);
  if (st.indentTwips != 0) SetProperty(c.proc, SO_PROPERTY_INDENT, 0, 0);
  st.indentTwips = 0;
  if (EmitBreak(c.proc, SO_BREAK_PARAGRAPH) == 1) return true;
  c.regionOpen = 0;
  return false;
}

void Escape(Chunk &c, uint16_t code, int16_t length) {
  if (code <= kLastEscapeCode) kEscapeHandlers[code](c, length);
  // Codes above 28 have no handler: their parameter bytes are read as content.
}

}  // namespace
}  // namespace wm

extern "C" int32_t VwStreamRead(InputStream *stream, ProcBlock *proc) {
  using namespace wm;
  if (proc == nullptr) return 0;
  if (stream == nullptr) {
    EmitBreak(proc, SO_BREAK_END_OF_DOCUMENT);
    return 0;
  }
  Chunk c{stream, proc, proc->state, 0, 0};
  StartChunk(c);
  for (;;) {
    uint16_t code = 0;
    int16_t length = 0;
    const int token = RecordGetToken(stream, c.st, &code, &length);
    switch (static_cast<uint16_t>(token)) {
      case 0xFFFF:  // end of input: the end of the document, whatever the host answers
        EmitBreak(proc, SO_BREAK_END_OF_DOCUMENT);
        return 0;
      case 27: Escape(c, code, length); break;
      case 0: break;
      case 1:
      case 2:
      case 3: CharacterPath(c, token); break;
      case 4:
        if (PageBreak(c)) return 0;
        break;
      case 5: Special(c, SO_SPECIAL_BYTE5); break;
      case 6: Special(c, SO_SPECIAL_BYTE6); break;
      case 7: Special(c, SO_SPECIAL_BYTE7); break;
      case 8:
        if (c.tabScanDone == 0) DecimalTabScan(c);  // sets tabScanDone
        Special(c, SO_SPECIAL_TAB);
        break;
      case 9: Special(c, SO_SPECIAL_TAB); break;
      case 10: CharacterPath(c, token); break;
      case 11: LineReset(c); break;
      case 12: CharacterPath(c, token); break;
      case 13:
        if (ParagraphBreak(c)) return 0;
        break;
      default:  // 14 to 26, 28 to 255
        CharacterPath(c, token);
        if (kTakeCharacterRuns) CharacterRun(stream, proc);
        break;
    }
  }
}
