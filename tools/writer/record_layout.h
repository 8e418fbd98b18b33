// Lays content out in records: a 2-byte length header (content + 4), the
// content, a 2-byte trailer.  A paragraph's content is a list of tokens that
// are never split (an escape with its parameters is one token); it fills as
// many records as its length needs, each under the format's limit.
#ifndef WORDMARC_TOOLS_WRITER_RECORD_LAYOUT_H
#define WORDMARC_TOOLS_WRITER_RECORD_LAYOUT_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "wordmarc_format.h"

namespace wmtool::writer {

using Bytes = std::vector<uint8_t>;

// The format's limit, as a size.
constexpr size_t kMaxRecordContent = wmformat::kMaxRecordContent;
constexpr std::array<uint8_t, 2> kDefaultTrailer = {0, 0};

struct Token {
  Bytes bytes;
  // Overrides for the record that holds this token.
  std::optional<std::array<uint8_t, 2>> header;
  std::optional<std::array<uint8_t, 2>> trailer;
};

struct Record {
  Bytes content;
  std::optional<std::array<uint8_t, 2>> header;  // the computed length when unset
  std::array<uint8_t, 2> trailer = kDefaultTrailer;
};

// Splits one run of tokens into records of at most kMaxRecordContent bytes.
// continuation: the run follows an earlier record of the same paragraph.
// Records after the first of a paragraph avoid lengths whose low byte is 8,
// 9 or 13: the decimal-tab look-ahead reads their headers as plain bytes on
// its way to the paragraph's end, and would take those for tabs or the end.
// Returns nothing when a single token is too long for a record.
std::optional<std::vector<Record>> LayOut(const std::vector<Token> &tokens, bool continuation);

// LayOut for tokens that arrive one by one: a record is put out as soon as
// enough tokens stand behind it to choose its length as LayOut would, so
// that a paragraph of any length holds only a few records' worth of tokens.
class StreamingLayout {
 public:
  using Emit = std::function<void(const Record &)>;
  explicit StreamingLayout(Emit emit) : emit_(std::move(emit)) {}

  // Starts a run; continuation as for LayOut.
  void Begin(bool continuation);
  // False when the token is too long for any record.
  bool Add(Token token);
  bool empty() const { return tokens_.empty(); }
  Token &back() { return tokens_.back(); }
  // Lays out the rest of the run.
  void Finish();

 private:
  void EmitFirst(size_t count);

  Emit emit_;
  std::deque<Token> tokens_;
  size_t bytes_ = 0;
  bool continuation_ = false;
};

// The bytes of a record as they stand in the file.
void AppendRecord(Bytes &out, const Record &record);

}  // namespace wmtool::writer

#endif
