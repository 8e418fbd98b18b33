// The format escape with its sub-records, the tab table, the chunk-start
// re-issue of the tab stops, and the decimal-tab look-ahead.
#include <cstring>

#include "decoder/build_switches.h"
#include "decoder/chunk.h"
#include "decoder/output_routines.h"
#include "wordmarc_format.h"

namespace wm {

using namespace wmformat;

namespace {

// Bit 100 belongs to no stop: a decimal-tab byte at a tab count of 100 sets it.
constexpr int kLastDecimalTabBit = kMaxTabStops;
// A line spacing cut off by the end of the input counts as this.
constexpr int kUnreadableSpacing = 255;
// The record count the chunk start gives the tab-table read, so that the
// count byte leaves it one lower and the table's own count takes over.
constexpr int16_t kTableReadFromChunkStart = 5;

// One tab set: plain stops, or with alignOnDecimal the stops whose decimal
// bit is set aligned on their alignment character.
void IssueTabSet(const Chunk &c, bool alignOnDecimal) {
  const DecoderState &st = c.st;
  SetProperty(c.proc, SO_PROPERTY_TAB_SET_BEGIN, 0, 0);
  for (int i = 0; i < kMaxTabStops && st.tabColumns[i] != kEndOfTabColumns; ++i) {
    const bool aligned = alignOnDecimal && DecimalTabBit(st.saved, i);
    const TabStopRecord stop{
        aligned ? SO_TAB_ALIGNED : SO_TAB_PLAIN, aligned ? int32_t{st.saved.alignChars[i]} : 0,
        SO_TAB_LEADER,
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
  if (st.recordLeft == kTableReadFromChunkStart - 1)
    st.recordLeft = static_cast<int16_t>(2 * count + kRecordTrailerBytes);
  bool complete = count != kEndOfInput;
  if (count != 0) {
    for (int32_t &column : st.tabColumns) column = kEndOfTabColumns;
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
    ReportFailure(c.proc, SO_FAILURE_SPACING_UNREADABLE);
    v = kUnreadableSpacing;
  }
  c.st.saved.spacingHalfLines = static_cast<uint16_t>(halfLinesPerUnit * v);
  ReportSpacing(c);
}

// Columns counted from 1; the first two are the margins.
void ColumnList(Chunk &c) {
  const int n = static_cast<int16_t>(c.Byte());
  for (int k = 1; k <= n; ++k) {
    const int hi = c.Byte();
    const int lo = c.Byte();
    const int32_t twips = (hi * 256 + lo - 1) * kTwipsPerColumn;
    if (k == 1) c.st.saved.leftMargin = twips;
    if (k == 2) c.st.saved.rightMargin = twips;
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
    if (i < kMaxTabStops) c.st.saved.alignChars[i] = static_cast<uint8_t>(ch);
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
    case kSubTabTable:
      c.st.saved.tabTablePos = StreamPosition(c.stream);
      TabTableRead(c, nullptr);
      break;
    case kSubColumnList: ColumnList(c); break;
    case kSubSpacingLines: LineSpacing(c, kHalfLinesPerLine); break;
    case kSubThreeUnused: c.Skip(3); break;
    case kSubAlignChars: AlignmentCharacters(c); break;
    case kSubSpacingHalfLines: LineSpacing(c, 1); break;
    case kSubFiveUnused: c.Skip(5); break;
    case kSubCountedData: CountedData(c); break;
    default: c.Skip(2 * static_cast<int16_t>(c.Byte())); break;  // a count c, then 2c bytes
  }
}

}  // namespace

void FormatEscape(Chunk &c, int16_t length) {
  if (length == 0) c.st.saved.formatPos = FormatPosition(c.stream);
  if (length == 1 || length == 2) {
    c.SkipRest();
    return;
  }
  c.Skip(kFormatUnusedBytes);
  // The sub-records run to the end of the record, whatever L says.
  while (c.st.recordLeft > 0) SubRecord(c, static_cast<uint8_t>(c.Byte()));
}

void ReissueTabTable(Chunk &c) {
  DecoderState &st = c.st;
  if (st.saved.tabTablePos == 0) {
    std::memset(st.tabColumns, 0, sizeof st.tabColumns);
    std::memset(st.saved.alignChars, 0, sizeof st.saved.alignChars);
    std::memset(st.saved.decimalTabBits, 0, sizeof st.saved.decimalTabBits);
    return;
  }
  TabTableCopy &copy = c.stream->tabTableCopy;
  if (kKeepTabTableCopy && copy.usable && copy.position == st.saved.tabTablePos) {
    // Served from the copy: the same tab set without leaving the buffer.
    if (copy.count != 0) std::memcpy(st.tabColumns, copy.columns, sizeof st.tabColumns);
    IssueTabSet(c, false);
    return;
  }
  const int32_t resume = StreamPosition(c.stream);
  st.recordLeft = kTableReadFromChunkStart;
  StreamSeekTo(c.stream, st.saved.tabTablePos, kSeekSet);
  copy.position = st.saved.tabTablePos;
  TabTableRead(c, &copy);
  st.recordLeft = 0;
  StreamSeekTo(c.stream, resume, kSeekSet);
}

// At the first decimal-tab byte of a paragraph: count the tabs of the rest
// of the paragraph in raw bytes (headers, trailers and escapes included) and
// mark every decimal-tab byte as a decimal tab at its tab index.
void DecimalTabScan(Chunk &c) {
  WmSavedState &saved = c.st.saved;
  InputStream *s = c.stream;
  const int32_t start = StreamPosition(s);
  bool newBit = false;
  for (int t = kDecimalTabByte; t != kParagraphByte && t != kEndOfInput; t = StreamGetByte(s)) {
    if (t == kTabByte) {
      if (saved.tabCount < kMaxTabStops) ++saved.tabCount;
    } else if (t == kDecimalTabByte) {
      const int i = saved.tabCount;
      // A tab count outside 0 to 100 can only come from a foreign saved state.
      if (i >= 0 && i <= kLastDecimalTabBit && !DecimalTabBit(saved, i)) {
        SetDecimalTabBit(saved, i);
        newBit = true;
      }
      if (saved.tabCount < kMaxTabStops) ++saved.tabCount;
    }
    // From here on no byte can change the count or the bits.
    if (kEndLookAheadEarly && saved.tabCount == kMaxTabStops &&
        DecimalTabBit(saved, kLastDecimalTabBit))
      break;
  }
  StreamSeekTo(s, start, kSeekSet);
  c.tabScanDone = 1;
  if (newBit) IssueTabSet(c, true);
}

}  // namespace wm
