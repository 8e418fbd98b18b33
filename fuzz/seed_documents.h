// Documents the fuzz seeds, the fault tests and the threads test decode,
// built from readable pieces.  Each says in its name what it exercises.
#ifndef WORDMARC_FUZZ_SEED_DOCUMENTS_H
#define WORDMARC_FUZZ_SEED_DOCUMENTS_H

#include <string>
#include <utility>
#include <vector>

#include "doc_builder.h"

namespace wmseeds {

using wmtest::Bytes;
using wmtest::Doc;
using wmtest::Esc;
using wmtest::FormatEscape;
using wmtest::TabTable;
using wmtest::Text;
using wmtest::operator+;

// Sub-record 2: the column list, 16-bit columns high byte first.
inline Bytes ColumnList(std::initializer_list<int> columns) {
  Bytes b{2, static_cast<uint8_t>(columns.size())};
  for (int c : columns) b = b + Bytes{static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  return b;
}
// Sub-record 3: line spacing in lines; 8: in half-lines.
inline Bytes SpacingLines(int v) { return Bytes{3, 0, 0, static_cast<uint8_t>(v)}; }
inline Bytes SpacingHalfLines(int v) { return Bytes{8, 0, 0, static_cast<uint8_t>(v)}; }
// Sub-record 7: the alignment characters, one unused byte before each.
inline Bytes AlignChars(const std::string &chars) {
  Bytes b{7, static_cast<uint8_t>(chars.size())};
  for (char c : chars) b = b + Bytes{0, static_cast<uint8_t>(c)};
  return b;
}
inline Bytes Repeat(const Bytes &unit, int times) {
  Bytes b;
  for (int i = 0; i < times; ++i) b = b + unit;
  return b;
}
// Splits content into records of at most `perRecord` bytes, cutting only
// between units of `unit` bytes, so no escape straddles a record.
inline Doc &Records(Doc &doc, const Bytes &content, size_t perRecord, size_t unit = 1) {
  const size_t step = perRecord / unit * unit;
  for (size_t at = 0; at < content.size(); at += step) {
    const size_t end = std::min(content.size(), at + step);
    doc.Record(Bytes(content.begin() + static_cast<std::ptrdiff_t>(at),
                     content.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return doc;
}

// One paragraph of two characters.
inline Doc Paragraph() { return Doc().FormatRecord().Record(Text("AB") + Bytes{13}); }

// A memo: a format record with tab table, margins, spacing and alignment
// characters, then paragraphs using every kind of content: attributes,
// raised and lowered runs, number inserts, indents, regions, tabs and
// decimal tabs, a page break, skipped records, unknown escapes.  Every
// break ends its record, so a host may resume at any of them.  `copies`
// repeats the body, to make the document span many buffers.
inline Doc Memo(int copies = 1) {
  Doc doc;
  doc.FormatRecord(TabTable({4, 10, 20, 30, 40}) + ColumnList({1, 65}) + SpacingLines(1) +
                   AlignChars(".,.,."));
  for (int i = 0; i < copies; ++i) {
    doc.Record(Text("To: ") + Esc(2, 4, {0}) + Text("All staff") + Esc(2, 5, {0}) + Bytes{13});
    doc.Record(Text("Re") + Esc(3, 7, {0x40, 'x'}) + Text("y ") + Esc(3, 7, {0x20, 'z'}) +
               Text("w") + Bytes{13});
    doc.Record(Text("E=mc") + Esc(3, 8, {9, '2'}) + Text(" H") + Esc(3, 8, {2, '2'}) + Text("O ") +
               Esc(3, 6, {1, '*'}) + Bytes{13});
    doc.Record(Text("Page ") + Esc(3, 10, {0x01, 0x2C}) + Text(" of ") + Esc(3, 10, {0xFF, 0xFE}) +
               Esc(2, 16, {'!'}) + Bytes{13});
    doc.Record(Esc(3, 15, {0, 3}) + Text("Indented text that runs on"));
    doc.Record(Text(" across a second record.") + Bytes{13});
    doc.Record(Esc(3, 14, {0, 0}) + Text("Region") + Esc(1, 3) + Text("after") + Bytes{13});
    doc.Record(Text("Item") + Bytes{8} + Text("12.50") + Bytes{8} + Text("3.1") + Bytes{9} +
               Text("x") + Bytes{13});
    doc.Record(Text("Qty") + Bytes{9} + Bytes{8} + Text("7,5") + Bytes{13});
    doc.Record(Bytes{5, 6, 7, 11, 0, 1, 2, 3, 10, 12, 200, 255} + Bytes{13});
    doc.Record(Esc(1, 11));
    doc.Record(Text("Next page") + Bytes{4});  // a break that ends its record
    doc.Record(Text("body") + Bytes{13});
    doc.Record(Esc(1, 17) + Text("skipped"));
    doc.Record(Esc(4, 30, {'a', 'b', 'c'}) + Esc(3, 20, {1, 2}) + Text("end") + Bytes{13});
  }
  return doc;
}

// The decimal-tab look-ahead at its worst: one paragraph made of
// [escape 3][byte 8][filler] many times over.  Each escape 3 restarts the
// look-ahead, which would scan to the end of the paragraph every time if it
// did not stop once the tab count can change nothing more.
inline Doc LookAheadEscape3(int units = 3000) {
  const Bytes unit = Esc(1, 3) + Bytes{8} + Text("0.5");
  Doc doc;
  doc.FormatRecord(TabTable({2, 4, 6, 8}) + AlignChars("...."));
  Records(doc, Repeat(unit, units), 1200, unit.size());
  return doc.Record(Bytes{13});
}

// The look-ahead where it cannot end early: 90 restarts, each followed by
// tabs that never bring a byte 8 to the last tab index, then a long run of
// text to the end of the paragraph, which every look-ahead reads through.
inline Doc LookAheadNoEarlyEnd(int restarts = 90, int filler = 12000) {
  Doc doc;
  doc.FormatRecord(TabTable({2, 4, 6, 8}));
  Records(doc, Repeat(Esc(1, 3) + Bytes{8}, restarts) + Repeat(Bytes{9}, 50), 1200, 4);
  Records(doc, Repeat(Text("x"), filler), 1500);
  return doc.Record(Bytes{13});
}

// More than 100 tab stops and tabs: a tab table of 120 columns, 120
// alignment characters, and paragraphs of 150 and 300 tabs.
inline Doc ManyTabs() {
  std::vector<int> columns;
  for (int c = 1; c <= 120; ++c) columns.push_back(c);
  Bytes table{1, 120};
  for (int c : columns) table = table + Bytes{0, static_cast<uint8_t>(c)};
  Doc doc;
  doc.FormatRecord(table + AlignChars(std::string(120, '.')));
  Records(doc, Repeat(Bytes{8, 'a', 9, 'b', 8}, 30) + Bytes{13}, 1000);
  Records(doc, Repeat(Bytes{8}, 300) + Bytes{13}, 1000);
  return doc;
}

// Malformed and boundary cases of the record framing and the format record.
inline std::vector<std::pair<std::string, Doc>> EdgeDocuments() {
  std::vector<std::pair<std::string, Doc>> docs;
  docs.push_back({"empty", Doc()});
  docs.push_back({"no_format_record", Doc().Record(Text("plain") + Bytes{13})});
  docs.push_back({"format_record_late", Doc()
                                            .Record(Text("x") + Esc(3, 1, {2, 2}))
                                            .Record(FormatEscape())
                                            .Record(Text("y") + Bytes{13})});
  docs.push_back({"truncated_record",
                  Doc().FormatRecord().Raw(Bytes{0, 40} + Text("cut short") + Bytes{8, 9})});
  docs.push_back({"header_only", Doc().FormatRecord().Raw(Bytes{0})});
  docs.push_back({"short_headers", Doc().FormatRecord().Raw(
                                       Bytes{0, 2, 'a', 1, 1, 0, 0, 'b', 0, 0, 7, 5, 'c', 0, 0})});
  docs.push_back({"escape_at_record_end",
                  Doc().FormatRecord().Record(Text("a") + Bytes{27, 3}).Record(Text("b\r"))});
  docs.push_back({"escape_at_input_end", Doc().FormatRecord().Raw(Bytes{0, 9, 'a', 27})});
  docs.push_back({"longest_record", Records(Doc().FormatRecord(), Repeat(Text("z"), 1531), 1531)});
  docs.push_back({"format_length_1", Doc().Record(Esc(1, 2) + Text("gone")).Record(Text("k\r"))});
  docs.push_back({"spacing_cut_by_end", Doc().Raw(Bytes{0, 12, 27, 0, 2, 0, 0, 3, 0, 0})});
  docs.push_back({"tab_table_count_0", Doc()
                                           .FormatRecord(TabTable({3, 6}))
                                           .Record(Text("a\tb\r"))
                                           .Record(FormatEscape(Bytes{1, 0}))
                                           .Record(Text("c") + Bytes{8} + Text("d\r"))});
  docs.push_back({"alignment_chars_over_100",
                  Doc().FormatRecord(AlignChars(std::string(130, ','))).Record(Text("e\r"))});
  docs.push_back(
      {"counted_subrecords",
       Doc()
           .FormatRecord(Bytes{10, 0, 0, 0, 0, 0, 3, 1, 2, 3} + Bytes{5, 1, 2, 3} +
                         Bytes{9, 1, 2, 3, 4, 5} + Bytes{200, 2, 1, 2, 3, 4} + SpacingHalfLines(3))
           .Record(Text("f\r"))});
  // A host that stops there resumes inside the record: the two bytes after
  // the break are read as the next record's header.
  docs.push_back({"page_break_mid_record", Doc()
                                               .FormatRecord()
                                               .Record(Esc(1, 11))
                                               .Record(Text("up") + Bytes{4} + Text("down\r"))
                                               .Record(Text("after\r"))});
  docs.push_back({"high_header_bytes",
                  Doc().FormatRecord().Raw(Bytes{7, 9, 'h', 'i', 13, 0, 0, 5, 255, 'j'})});
  return docs;
}

}  // namespace wmseeds

#endif
