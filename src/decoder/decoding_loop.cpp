// The content decoding loop: chunk start, token dispatch, control bytes,
// the character path and the breaks.
#include <algorithm>

#include "decoder/build_switches.h"
#include "decoder/chunk.h"
#include "decoder/decoder.h"
#include "decoder/output_routines.h"

namespace wm {

using namespace wmformat;

namespace {

void StartChunk(Chunk &c) {
  const WmSavedState &saved = c.st.saved;
  c.st.recordLeft = 0;
  if (saved.attr2Open) SetAttribute(c.proc, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_OPEN);
  if (saved.attr4Open) SetAttribute(c.proc, SO_ATTRIBUTE_ITALIC, SO_ATTRIBUTE_OPEN);
  if (saved.attr11Open) SetAttribute(c.proc, SO_ATTRIBUTE_LOWERED, SO_ATTRIBUTE_OPEN);
  if (saved.attr10Open) SetAttribute(c.proc, SO_ATTRIBUTE_RAISED, SO_ATTRIBUTE_OPEN);
  if (saved.attr3Open) SetAttribute(c.proc, SO_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_OPEN);
  ReportSpacing(c);
  SetProperty(c.proc, SO_PROPERTY_INDENT, saved.indentTwips, 0);
  ReissueTabTable(c);
  c.regionOpen = 0;
  c.tabScanDone = 0;
}

// Bold and underline last for one character: the next one closes them.
inline void CharacterPath(Chunk &c, int token) {
  WmSavedState &saved = c.st.saved;
  if (saved.attr2Open) [[unlikely]] {
    saved.attr2Open = 0;
    SetAttribute(c.proc, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_CLOSE);
  }
  if (saved.attr3Open) [[unlikely]] {
    saved.attr3Open = 0;
    SetAttribute(c.proc, SO_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_CLOSE);
  }
  EmitChar(c.proc, static_cast<uint16_t>(token));
  LineReset(c);
}

// A run of plain characters (above the control bytes, not the escape byte)
// taken straight from the buffer.  While the next byte is in the buffer and
// is not the last content byte of its record, the record reader would
// deliver it with no header, no trailer and no line reset, and with bold and
// underline closed the character path would only emit it.  Before every
// call the position and the record count stand where the token-by-token
// path leaves them; a routine that moves the stream or reopens an attribute
// ends the run.  Out of line, so that the loop has the registers to itself.
[[gnu::noinline]] void CharacterRun(InputStream *s, ProcBlock *proc) {
  DecoderState &st = proc->state;
  int32_t remaining = s->remaining;
  int16_t recordLeft = st.recordLeft;
  const int32_t n = std::min<int32_t>(remaining, recordLeft - (kRecordTrailerBytes + 1));
  if (n <= 0 || (st.saved.attr2Open | st.saved.attr3Open) != 0) return;
  const uint8_t *p = s->cursor;
  const uint8_t *const end = p + n;
  while (p != end && *p > kLastControlByte && *p != kEscapeByte) {
    const uint16_t b = *p++;
    s->remaining = --remaining;
    st.recordLeft = --recordLeft;
    EmitChar(proc, b);
    if (s->remaining != remaining) return;  // the routine moved the stream
    if ((st.saved.attr2Open | st.saved.attr3Open) != 0) break;
  }
  s->cursor = p;
}

inline void Special(Chunk &c, int32_t code) {
  EmitSpecial(c.proc, code);
  LineReset(c);
}

// The paragraph byte.  The break goes first: a host that stops here keeps
// the indent in its saved state, and the next chunk reports it again.
bool ParagraphBreak(Chunk &c) {
  if (EmitBreak(c.proc, SO_BREAK_PARAGRAPH) == SO_BREAK_STOP) return true;
  EndRegion(c);
  RestartTabLine(c);
  ResetIndent(c);
  return false;
}

// The page-break byte after escape 11.  Region end and indent reset come
// before the break.
bool PageBreak(Chunk &c) {
  WmSavedState &saved = c.st.saved;
  if (saved.pageBreakArmed == 0) return false;
  saved.pageBreakArmed = 0;
  EndRegion(c);
  ResetIndent(c);
  return EmitBreak(c.proc, SO_BREAK_PARAGRAPH) == SO_BREAK_STOP;
}

void Escape(Chunk &c, uint16_t code, int16_t length) {
  if (code <= kLastEscapeCode) kEscapeHandlers[code](c, length);
  // Codes above the last have no handler: their parameter bytes are read as content.
}

}  // namespace

void DecodeChunk(InputStream *stream, ProcBlock *proc) {
  if (stream == nullptr) {
    EmitBreak(proc, SO_BREAK_END_OF_DOCUMENT);
    return;
  }
  Chunk c{stream, proc, proc->state, 0, 0};
  StartChunk(c);
  for (;;) {
    uint16_t code = 0;
    int16_t length = 0;
    const int token = RecordGetToken(stream, c.st, &code, &length);
    switch (static_cast<uint16_t>(token)) {
      case static_cast<uint16_t>(kEndOfInput):
        // The end of the document, whatever the host answers.
        EmitBreak(proc, SO_BREAK_END_OF_DOCUMENT);
        return;
      case kEscapeByte: Escape(c, code, length); break;
      case kIgnoredByte: break;
      case 1:  // control bytes that are characters all the same: 1 to 3, 10, 12
      case 2:
      case 3: CharacterPath(c, token); break;
      case kPageBreakByte:
        if (PageBreak(c)) return;
        break;
      case kSpecialByte5: Special(c, SO_SPECIAL_BYTE5); break;
      case kSpecialByte6: Special(c, SO_SPECIAL_BYTE6); break;
      case kSpecialByte7: Special(c, SO_SPECIAL_BYTE7); break;
      case kDecimalTabByte:
        if (c.tabScanDone == 0) DecimalTabScan(c);  // sets tabScanDone
        Special(c, SO_SPECIAL_TAB);
        break;
      case kTabByte: Special(c, SO_SPECIAL_TAB); break;
      case 10: CharacterPath(c, token); break;
      case kLineResetByte: LineReset(c); break;
      case 12: CharacterPath(c, token); break;
      case kParagraphByte:
        if (ParagraphBreak(c)) return;
        break;
      default:  // characters: every byte above the control bytes but the escape byte
        CharacterPath(c, token);
        if (kTakeCharacterRuns) CharacterRun(stream, proc);
        break;
    }
  }
}

}  // namespace wm
