// Builds WordMARC test documents from readable pieces:
//
//   Doc().Record(FormatEscape(TabTable({1, 2, 3})))
//        .Record(Text("Hello") + Bytes{13})
//
// Record() frames its content with the 2-byte length header (content and
// framing) and a 2-byte trailer; Raw() appends bytes as they stand, for the
// malformed cases.
#ifndef WORDMARC_TESTS_DOC_BUILDER_H
#define WORDMARC_TESTS_DOC_BUILDER_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "wordmarc_format.h"

namespace wmtest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The escape byte, the length byte L, the code, then the parameter bytes.
inline Bytes Esc(int length, int code, Bytes params = {}) {
  return Bytes{wmformat::kEscapeByte, static_cast<uint8_t>(length), static_cast<uint8_t>(code)} +
         params;
}

// The format escape: its header, two unused bytes, then the sub-records.
inline Bytes FormatEscape(Bytes subRecords = {}, int length = 0) {
  return Esc(length, wmformat::kEscFormat, Bytes(wmformat::kFormatUnusedBytes, 0)) + subRecords;
}

// The tab table: count byte and 16-bit columns, high byte first.
inline Bytes TabTable(const std::vector<int> &columns) {
  Bytes b{wmformat::kSubTabTable, static_cast<uint8_t>(columns.size())};
  for (int c : columns) {
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c));
  }
  return b;
}

class Doc {
 public:
  Doc &Record(const Bytes &content, uint8_t trailer0 = 0xEE, uint8_t trailer1 = 0xEE) {
    const size_t length = content.size() + wmformat::kRecordFramingBytes;
    bytes.push_back(static_cast<uint8_t>(length >> 8));
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.insert(bytes.end(), content.begin(), content.end());
    bytes.push_back(trailer0);
    bytes.push_back(trailer1);
    return *this;
  }
  // A first record holding a bare format escape, so that open accepts the document.
  Doc &FormatRecord(const Bytes &subRecords = {}) { return Record(FormatEscape(subRecords)); }
  Doc &Raw(const Bytes &raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  size_t size() const { return bytes.size(); }

  Bytes bytes;
};

}  // namespace wmtest

#endif
