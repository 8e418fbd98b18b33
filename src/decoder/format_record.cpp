// The format escape (code 2) with its sub-records, the tab table, the
// chunk-start re-issue of the tab stops, and the decimal-tab look-ahead.
#include <cstring>

#include "decoder/chunk.h"
#include "interface/output_routines.h"

namespace wm {
namespace {

constexpr int32_t kTwipsPerColumn = 144;
constexpr int32_t kTwipsPerHalfLine = 120;
constexpr int kStopPlain = 1;
constexpr int kStopAligned = 4;
constexpr int kLastDecimalTabBit = kMaxTabStops;  // bit 100: a byte 8 at tab count 100

// The reference build keeps the plain reading: every chunk start re-reads the
// tab table from the file, and every look-ahead runs to the end of its paragraph.
#ifdef WORDMARC_REFERENCE_DECODER
constexpr bool kKeepTabTableCopy = false;
constexpr bool kEndLookAheadEarly = false;
#else
constexpr bool kKeepTabTableCopy = true;
constexpr bool kEndLookAheadEarly = true;
#endif

// One tab set: plain stops, or with alignOnDecimal the stops whose decimal
// bit is set aligned on their alignment character.
void IssueTabSet(const Chunk &c, bool alignOnDecimal) {
  const DecoderState &st = c.st;
  SetProperty(c.proc, SO_PROPERTY_TAB_SET_BEGIN, 0, 0);
  for (int i = 0; i < kMaxTabStops && st.tabColumns[i] != -1; ++i) {
    const bool aligned = alignOnDecimal && DecimalTabBit(st, i);
    const TabStopRecord stop{
        aligned ? kStopAligned : kStopPlain, aligned ? int32_t{st.alignChars[i]} : 0, 32,
        static_cast<int32_t>(static_cast<uint32_t>(st.tabColumns[i]) * kTwipsPerColumn)};
    EmitTabStop(c.proc, &stop);
  }
  SetProperty(c.proc, SO_PROPERTY_TAB_SET_END, 0, 0);
}

// A count byte and that many 16-bit columns; a count of 0 keeps the columns
// held from before.  When copy is given, what was read is kept there.
void TabTableRead(Chunk &c, TabTableCopy *copy) {
  DecoderState &st = c.st;
  const int count = c.Byte();
  // Entered from the chunk start with recordLeft 5: the table's own count
  // then decides where the record layer takes its trailer.
  if (st.recordLeft == 4) st.recordLeft = static_cast<int16_t>(2 * count + 2);
  bool complete = count != kEndOfInput;
  if (count != 0) {
    for (int32_t &column : st.tabColumns) column = -1;
    int stored = 0;
    for (int k = 0; k < count; ++k) {
      const int hi = c.Byte();
      const int lo = c.Byte();
      complete = complete && hi != kEndOfInput && lo != kEndOfInput;
      if (stored < kMaxTabStops) st.tabColumns[stored++] = hi * 256 + lo;
    }
  }
  if (copy != nullptr) {
    copy->usable = complete;
    copy->count = static_cast<int16_t>(count);
    std::memcpy(copy->columns, st.tabColumns, sizeof copy->columns);
  }
  IssueTabSet(c, false);
}

void LineSpacing(Chunk &c, int halfLinesPerUnit) {
  c.Skip(2);
  int v = c.Byte();
  if (v == kEndOfInput) {
    ReportFailure(c.proc, 1);
    v = 255;
  }
  c.st.spacingHalfLines = static_cast<uint16_t>(halfLinesPerUnit * v);
  SetSpacing(c.proc, static_cast<int32_t>(uint32_t{c.st.spacingHalfLines} * kTwipsPerHalfLine));
}

void ColumnList(Chunk &c) {
  const int n = static_cast<int16_t>(c.Byte());
  for (int k = 1; k <= n; ++k) {
    const int hi = c.Byte();
    const int lo = c.Byte();
    const int32_t twips = (hi * 256 + lo - 1) * kTwipsPerColumn;
    if (k == 1) c.st.leftMargin = twips;
    if (k == 2) c.st.rightMargin = twips;
  }
}

// Entries of two bytes: one unused, then the character.  Entries after the
// hundredth are read and dropped through the record reader, so the record
// framing stays intact.
void AlignmentCharacters(Chunk &c) {
  const int n = static_cast<int16_t>(c.Byte());
  for (int i = 0; i < n; ++i) {
    c.Skip(1);
    const int ch = c.Byte();
    if (i < kMaxTabStops) c.st.alignChars[i] = static_cast<uint8_t>(ch);
  }
}

void CountedData(Chunk &c) {
  c.Skip(4);
  const int hi = c.Byte();
  const int lo = c.Byte();
  c.Skip(static_cast<int16_t>(hi * 256 + lo));
}

void SubRecord(Chunk &c, uint8_t subCode) {
  switch (subCode) {
    case 1:  // tab table
      c.st.tabTablePos = StreamPosition(c.stream);
      TabTableRead(c, nullptr);
      break;
    case 2: ColumnList(c); break;
    case 3: LineSpacing(c, 2); break;  // in lines
    case 5: c.Skip(3); break;
    case 7: AlignmentCharacters(c); break;
    case 8: LineSpacing(c, 1); break;  // in half-lines
    case 9: c.Skip(5); break;
    case 10: CountedData(c); break;
    default: c.Skip(2 * static_cast<int16_t>(c.Byte())); break;  // 0, 4, 6, 11 to 255
  }
}

}  // namespace

void FormatEscape(Chunk &c, int16_t length) {
  if (length == 0) c.st.formatPos = StreamPosition(c.stream) - 5;
  if (length == 1 || length == 2) {
    c.SkipRest();
    return;
  }
  c.Skip(2);
  // The sub-records run to the end of the record, whatever L says.
  while (c.st.recordLeft > 0) SubRecord(c, static_cast<uint8_t>(c.Byte()));
}

void ReissueTabTable(Chunk &c) {
  DecoderState &st = c.st;
  if (st.tabTablePos == 0) {
    std::memset(st.tabColumns, 0, sizeof st.tabColumns);
    std::memset(st.alignChars, 0, sizeof st.alignChars);
    std::memset(st.decimalTabBits, 0, sizeof st.decimalTabBits);
    return;
  }
  TabTableCopy &copy = c.stream->tabTableCopy;
  if (kKeepTabTableCopy && copy.usable && copy.position == st.tabTablePos) {
    // Served from the copy: the same tab set without leaving the buffer.
    if (copy.count != 0) std::memcpy(st.tabColumns, copy.columns, sizeof st.tabColumns);
    IssueTabSet(c, false);
    return;
  }
  const int32_t resume = StreamPosition(c.stream);
  st.recordLeft = 5;
  StreamSeekTo(c.stream, st.tabTablePos, kSeekSet);
  copy.position = st.tabTablePos;
  TabTableRead(c, &copy);
  st.recordLeft = 0;
  StreamSeekTo(c.stream, resume, kSeekSet);
}

// At the first byte 8 of a paragraph: count the tabs of the rest of the
// paragraph in raw bytes (headers, trailers and escapes included) and mark
// every byte 8 as a decimal tab at its tab index.
void DecimalTabScan(Chunk &c) {
  DecoderState &st = c.st;
  InputStream *s = c.stream;
  const int32_t start = StreamPosition(s);
  bool newBit = false;
  for (int t = 8; t != 13 && t != kEndOfInput; t = StreamGetByte(s)) {
    if (t == 9) {
      if (st.tabCount <= 99) ++st.tabCount;
    } else if (t == 8) {
      const int i = st.tabCount;
      // A tab count outside 0 to 100 can only come from a foreign saved state.
      if (i >= 0 && i <= kLastDecimalTabBit && !DecimalTabBit(st, i)) {
        SetDecimalTabBit(st, i);
        newBit = true;
      }
      if (st.tabCount <= 99) ++st.tabCount;
    }
    // From here on no byte can change the count or the bits.
    if (kEndLookAheadEarly && st.tabCount == kMaxTabStops && DecimalTabBit(st, kLastDecimalTabBit))
      break;
  }
  StreamSeekTo(s, start, kSeekSet);
  c.tabScanDone = 1;
  if (newBit) IssueTabSet(c, true);
}

}  // namespace wm
