// Escape sequences: the escape byte, a length byte L, a code byte.  By convention
// L - 1 parameter bytes follow; each handler reads exactly what its row of
// the table below says, and whatever it leaves is decoded as content.
#include "decoder/chunk.h"
#include "decoder/output_routines.h"
#include "wordmarc_format.h"

namespace wm {

using namespace wmformat;

namespace {

// Codes 0 and 12: no byte is read.
void Nothing(Chunk &, int16_t) {}

// Codes 1, 9, 13, 18, 20 to 24, 26, 28: pass over the L - 1 parameter bytes.
void DefaultHandling(Chunk &c, int16_t length) { c.Skip(length - 1); }

// Codes 17, 19, 25, 27: drop the rest of the record.
void SkipRecord(Chunk &c, int16_t) { c.SkipRest(); }

// Code 3: a special that also ends a region and restarts the tab line.
void SpecialAndTabRestart(Chunk &c, int16_t length) {
  c.Skip(length - 1);
  EmitSpecial(c.proc, SO_SPECIAL_ESCAPE3);
  EndRegion(c);
  RestartTabLine(c);
}

// Code 4: italic on.
void ItalicOn(Chunk &c, int16_t length) {
  if (length > 1) c.Skip(1);
  if (c.st.saved.attr4Open == 0) {
    c.st.saved.attr4Open = 1;
    SetAttribute(c.proc, SO_ATTRIBUTE_ITALIC, SO_ATTRIBUTE_OPEN);
  }
}

// Code 5: italic off.
void ItalicOff(Chunk &c, int16_t length) {
  if (length > 1) c.Skip(1);
  if (c.st.saved.attr4Open == 1) {
    c.st.saved.attr4Open = 0;
    SetAttribute(c.proc, SO_ATTRIBUTE_ITALIC, SO_ATTRIBUTE_CLOSE);
  }
}

// Code 6: n, c; one character outlined, then n - 1 bytes skipped.
void OutlinedCharacter(Chunk &c, int16_t) {
  const int n = static_cast<int16_t>(c.Byte());
  const int ch = c.Byte();
  SetAttribute(c.proc, SO_ATTRIBUTE_OUTLINED, SO_ATTRIBUTE_OPEN);
  EmitChar(c.proc, static_cast<uint16_t>(ch));
  SetAttribute(c.proc, SO_ATTRIBUTE_OUTLINED, SO_ATTRIBUTE_CLOSE);
  c.Skip(n - 1);
}

// Code 7: flags f, character c; bold and underline open for that character.
void FlaggedCharacter(Chunk &c, int16_t) {
  WmSavedState &saved = c.st.saved;
  const uint16_t flags = static_cast<uint16_t>(c.Byte());
  if ((flags & kFlagBold) && saved.attr2Open == 0) {
    saved.attr2Open = 1;
    SetAttribute(c.proc, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_OPEN);
  }
  if ((flags & kFlagUnderline) && saved.attr3Open == 0) {
    saved.attr3Open = 1;
    SetAttribute(c.proc, SO_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_OPEN);
  }
  EmitChar(c.proc, static_cast<uint16_t>(c.Byte()));
  LineReset(c);
}

// Code 8: position p, then L - 2 characters raised or lowered by p.
void PositionedRun(Chunk &c, int16_t length) {
  WmSavedState &saved = c.st.saved;
  const int p = static_cast<int16_t>(c.Byte());
  if (p > kRaisedAbove && saved.attr10Open == 0) {
    SetAttribute(c.proc, SO_ATTRIBUTE_RAISED, SO_ATTRIBUTE_OPEN);
    saved.attr10Open = 1;
  }
  if (p <= kLoweredUpTo && saved.attr11Open == 0) {
    SetAttribute(c.proc, SO_ATTRIBUTE_LOWERED, SO_ATTRIBUTE_OPEN);
    saved.attr11Open = 1;
  }
  for (int i = 0; i < length - 2; ++i) EmitChar(c.proc, static_cast<uint16_t>(c.Byte()));
  if (saved.attr11Open == 1)
    SetAttribute(c.proc, SO_ATTRIBUTE_LOWERED, SO_ATTRIBUTE_CLOSE);
  else if (saved.attr10Open == 1)
    SetAttribute(c.proc, SO_ATTRIBUTE_RAISED, SO_ATTRIBUTE_CLOSE);
  saved.attr10Open = 0;
  saved.attr11Open = 0;
}

// Code 10: a signed 16-bit number, high byte first, inserted as decimal text.
void NumberInsert(Chunk &c, int16_t length) {
  const int hi = c.Byte();
  const int lo = c.Byte();
  const int32_t n = static_cast<int16_t>(hi * 256 + lo);
  if (length > 3) c.Skip(length - 3);
  if (n < 0) EmitChar(c.proc, '-');
  int32_t magnitude = n < 0 ? -n : n;
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) EmitChar(c.proc, static_cast<uint16_t>(digits[--count]));
}

// Code 11: arm the next page-break byte; drop the rest of the record.
void ArmPageBreak(Chunk &c, int16_t) {
  c.st.saved.pageBreakArmed = 1;
  c.SkipRest();
}

// Code 14: a region begins.
void BeginRegion(Chunk &c, int16_t) {
  c.regionOpen = 1;
  c.Skip(2);
  SetProperty(c.proc, SO_PROPERTY_REGION, SO_REGION_BEGIN, 0);
}

// Code 15: one byte unused, then the indent in columns less one.
void SetIndent(Chunk &c, int16_t) {
  c.Skip(1);
  const int t = c.Byte();
  c.st.saved.indentTwips = (t + 1) * kTwipsPerColumn;
  SetProperty(c.proc, SO_PROPERTY_INDENT, c.st.saved.indentTwips, 0);
}

// Code 16: one literal character.
void LiteralCharacter(Chunk &c, int16_t) { EmitChar(c.proc, static_cast<uint16_t>(c.Byte())); }

}  // namespace

const EscapeHandler kEscapeHandlers[kLastEscapeCode + 1] = {
    /*  0 */ Nothing,
    /*  1 */ DefaultHandling,
    /*  2 */ FormatEscape,
    /*  3 */ SpecialAndTabRestart,
    /*  4 */ ItalicOn,
    /*  5 */ ItalicOff,
    /*  6 */ OutlinedCharacter,
    /*  7 */ FlaggedCharacter,
    /*  8 */ PositionedRun,
    /*  9 */ DefaultHandling,
    /* 10 */ NumberInsert,
    /* 11 */ ArmPageBreak,
    /* 12 */ Nothing,
    /* 13 */ DefaultHandling,
    /* 14 */ BeginRegion,
    /* 15 */ SetIndent,
    /* 16 */ LiteralCharacter,
    /* 17 */ SkipRecord,
    /* 18 */ DefaultHandling,
    /* 19 */ SkipRecord,
    /* 20 */ DefaultHandling,
    /* 21 */ DefaultHandling,
    /* 22 */ DefaultHandling,
    /* 23 */ DefaultHandling,
    /* 24 */ DefaultHandling,
    /* 25 */ SkipRecord,
    /* 26 */ DefaultHandling,
    /* 27 */ SkipRecord,
    /* 28 */ DefaultHandling,
};

}  // namespace wm
