// The benchmark documents, generated deterministically from a fixed seed:
//
//   prose      one paragraph per record, 300-800 bytes of text ending with
//              its byte 13, with tabs, attributes, raised and lowered runs,
//              number inserts, indents and regions, and a page break every
//              few dozen paragraphs; a format record with a tab table first.
//   tabular    short lines full of decimal tabs (byte 8), one per record.
//   lookahead  the crafted case of the decimal-tab look-ahead: one paragraph
//              of megabytes in which escape 3 and a byte 8 follow each other
//              again and again, so that every byte 8 starts a look-ahead.
//   formats    short lines with tabs, each behind a format record of its
//              own whose tab table no other record has: as many distinct
//              paragraph formats as paragraphs.
#ifndef WORDMARC_BENCH_DOCUMENTS_H
#define WORDMARC_BENCH_DOCUMENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc_builder.h"
#include "wordmarc_format.h"

namespace wmbench {

using wmtest::Bytes;
using wmtest::Doc;
using wmtest::Esc;
using wmtest::operator+;

enum class DocKind { kProse, kTabular, kLookAhead, kManyFormats };

inline const char *DocKindName(DocKind kind) {
  switch (kind) {
    case DocKind::kProse: return "prose";
    case DocKind::kTabular: return "tabular";
    case DocKind::kLookAhead: return "lookahead";
    case DocKind::kManyFormats: return "formats";
  }
  return "?";
}

inline bool ParseDocKind(std::string_view name, DocKind *kind) {
  for (DocKind k :
       {DocKind::kProse, DocKind::kTabular, DocKind::kLookAhead, DocKind::kManyFormats}) {
    if (name == DocKindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// splitmix64: the same sequence on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % uint64_t(hi - lo + 1)); }
  bool OneIn(int n) { return Next() % uint64_t(n) == 0; }

 private:
  uint64_t state_;
};

namespace detail {

using namespace wmformat;

// The positions of a raised and of a lowered run.
inline constexpr uint8_t kRaisedPosition = 9;
inline constexpr uint8_t kLoweredPosition = 3;
static_assert(kRaisedPosition > kRaisedAbove && kLoweredPosition <= kLoweredUpTo);

inline void Append(Bytes &b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
inline void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes Column16(int column) {
  return Bytes{static_cast<uint8_t>(column >> 8), static_cast<uint8_t>(column)};
}

// Tab table of n columns every `step` columns, column list 1 and 65, line
// spacing of 2 half-lines, and '.' as the alignment character of every stop.
inline Bytes FormatSubRecords(int n, int step) {
  Bytes tabs{kSubTabTable, static_cast<uint8_t>(n)};
  for (int i = 1; i <= n; ++i) Append(tabs, Column16(i * step));
  Bytes columns = Bytes{kSubColumnList, 2} + Column16(1) + Column16(65);
  Bytes spacing{kSubSpacingHalfLines, 0, 0, 2};
  Bytes align{kSubAlignChars, static_cast<uint8_t>(n)};
  for (int i = 0; i < n; ++i) Append(align, Bytes{0, '.'});
  return tabs + columns + spacing + align;
}

constexpr std::string_view kWords[] = {
    "the",       "record", "of",      "a",         "document", "and",    "its",
    "filter",    "reads",  "every",   "paragraph", "in",       "turn",   "while",
    "host",      "engine", "keeps",   "state",     "between",  "chunks", "with",
    "tab",       "stops",  "aligned", "on",        "decimal",  "points", "format",
    "text",      "line",   "spacing", "indent",    "region",   "page",   "break",
    "character", "number", "column",  "margin",    "WordMARC", "is",     "old",
};

inline std::string_view Word(Random &r) {
  return kWords[r.Next() % (sizeof kWords / sizeof kWords[0])];
}

// 300 to 800 bytes of text with the inline escapes of running prose.
inline Bytes ProseParagraph(Random &r) {
  Bytes p;
  if (r.OneIn(6)) Append(p, Esc(3, kEscIndent, Bytes{0, static_cast<uint8_t>(r.Between(0, 8))}));
  if (r.OneIn(10)) Append(p, Esc(3, kEscBeginRegion, Bytes{0, 0}));
  const size_t target = static_cast<size_t>(r.Between(300, 800));
  bool attr4 = false;
  while (p.size() < target) {
    switch (r.Between(0, 59)) {
      case 0:
      case 1: p.push_back(kTabByte); break;
      case 2:  // attribute 4 on or off around a few words
        Append(p, Esc(1, attr4 ? kEscItalicOff : kEscItalicOn));
        attr4 = !attr4;
        break;
      case 3:  // one character with attributes 2 and/or 3
        Append(p,
               Esc(3, kEscFlaggedChar,
                   Bytes{r.OneIn(2) ? kFlagBold : static_cast<uint8_t>(kFlagBold | kFlagUnderline),
                         'x'}));
        break;
      case 4: {  // raised or lowered run of one to three characters
        const int n = r.Between(1, 3);
        Bytes run{r.OneIn(2) ? kRaisedPosition : kLoweredPosition};
        for (int i = 0; i < n; ++i) run.push_back(static_cast<uint8_t>('0' + r.Between(0, 9)));
        Append(p, Esc(2 + n, kEscPositionedRun, run));
        break;
      }
      case 5: {  // number insert
        const int n = r.Between(0, 32767);
        Append(p, Esc(3, kEscNumber, Column16(n)));
        break;
      }
      case 6: Append(p, Esc(3, kEscOutlinedChar, Bytes{1, '*'})); break;
      case 7: Append(p, Esc(2, kEscLiteralChar, Bytes{0xE9})); break;
      default: break;
    }
    Append(p, Word(r));
    p.push_back(r.OneIn(12) ? ',' : ' ');
  }
  if (attr4) Append(p, Esc(1, kEscItalicOff));
  p.push_back('.');
  p.push_back(kParagraphByte);
  return p;
}

// Format number k: 40 stops two columns apart, each of the first 20 a
// column further out where bit i of k is set, so that no two k below 2^20
// share a tab table; line spacing and alignment characters as above.
inline Bytes DistinctFormat(uint32_t k) {
  constexpr int kStops = 40;
  Bytes tabs{kSubTabTable, kStops};
  for (int i = 0; i < kStops; ++i) Append(tabs, Column16(1 + 2 * i + ((k >> (i % 20)) & 1)));
  Bytes spacing{kSubSpacingHalfLines, 0, 0, 2};
  Bytes align{kSubAlignChars, kStops};
  for (int i = 0; i < kStops; ++i) Append(align, Bytes{0, '.'});
  return tabs + spacing + align;
}

// A few words, each behind a tab.
inline Bytes TabbedLine(Random &r) {
  Bytes p;
  for (int words = r.Between(3, 6); words > 0; --words) {
    p.push_back(kTabByte);
    Append(p, Word(r));
  }
  p.push_back(kParagraphByte);
  return p;
}

inline Bytes Decimal(Random &r) {
  std::string s = std::to_string(r.Between(0, 99999)) + "." + std::to_string(r.Between(10, 99));
  return Bytes(s.begin(), s.end());
}

// A label and three to seven figures, each behind a decimal tab.
inline Bytes TableLine(Random &r) {
  Bytes p;
  Append(p, Word(r));
  const int figures = r.Between(3, 7);
  for (int i = 0; i < figures; ++i) {
    p.push_back(kDecimalTabByte);
    Append(p, Decimal(r));
  }
  p.push_back(kParagraphByte);
  return p;
}

}  // namespace detail

// A document of the kind, at least `bytes` long.
inline Bytes MakeDocument(DocKind kind, size_t bytes, uint64_t seed = 0x5EED) {
  Random r(seed);
  Doc doc;
  doc.bytes.reserve(bytes + 4096);
  switch (kind) {
    case DocKind::kProse: {
      doc.FormatRecord(detail::FormatSubRecords(10, 5));
      int untilPage = r.Between(24, 48);
      while (doc.size() < bytes) {
        doc.Record(detail::ProseParagraph(r));
        if (--untilPage == 0) {
          // Escape 11 arms the page break; the byte 4 in its own record makes it.
          doc.Record(Esc(1, wmformat::kEscArmPageBreak)).Record(Bytes{wmformat::kPageBreakByte});
          untilPage = r.Between(24, 48);
        }
      }
      break;
    }
    case DocKind::kTabular:
      doc.FormatRecord(detail::FormatSubRecords(8, 12));
      while (doc.size() < bytes) doc.Record(detail::TableLine(r));
      break;
    case DocKind::kLookAhead: {
      doc.FormatRecord(detail::FormatSubRecords(10, 5));
      // Escape 3 restarts the look-ahead, and the byte 8 behind it runs it.
      const Bytes unit = Esc(1, wmformat::kEscTabRestart) + Bytes{wmformat::kDecimalTabByte} +
                         wmtest::Text("lookahead ");
      Bytes record;
      while (record.size() + unit.size() <= 1200) detail::Append(record, unit);
      while (doc.size() + 1 + 4 < bytes) doc.Record(record);
      doc.Record(Bytes{wmformat::kParagraphByte});
      break;
    }
    case DocKind::kManyFormats:
      for (uint32_t k = 0; doc.size() < bytes; ++k) {
        doc.FormatRecord(detail::DistinctFormat(k)).Record(detail::TabbedLine(r));
      }
      break;
  }
  return doc.bytes;
}

}  // namespace wmbench

#endif
