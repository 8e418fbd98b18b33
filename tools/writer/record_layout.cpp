/*
 * Cuts a paragraph's run of tokens into records and turns records into file bytes. The whole-run
 * path and the streaming path get record sizes, counted in tokens, from the same search, then
 * gather those tokens into records. Streaming needs Begin, then Add for each token, then Finish;
 * between calls it keeps a token queue, the queue's byte total and whether a record of the
 * paragraph came before.
 */
#include "record_layout.h"

#include <map>

#include "wordmarc_format.h"

namespace wmtool::writer {
namespace {

// Tokens held before the first of them is put out: enough that the records
// behind the first can absorb any choice its length forces.
constexpr size_t kLookAheadBytes = 4 * kMaxRecordContent;

// Only the low byte of the length counts: content of 9 bytes gives 13, the paragraph byte, and
// content of 265 gives 269, whose low byte is 13 again.
bool LengthReadsAsControl(size_t content) {
  const uint8_t low = static_cast<uint8_t>(content + wmformat::kRecordFramingBytes);
  return low == wmformat::kDecimalTabByte || low == wmformat::kTabByte ||
         low == wmformat::kParagraphByte;
}

template <typename Tokens>
class Partition {
 public:
  explicit Partition(const Tokens &tokens) : tokens_(tokens) {}

  // Record sizes, in tokens, for tokens[first...]; the longest records first.
  std::optional<std::vector<size_t>> From(size_t first, bool continuation) {
    if (first == tokens_.size()) return std::vector<size_t>{};
    const auto key = std::make_pair(first, continuation);
    if (failed_.count(key) != 0) return std::nullopt;
    size_t bytes = 0;
    size_t count = 0;
    while (first + count < tokens_.size() &&
           bytes + tokens_[first + count].bytes.size() <= kMaxRecordContent) {
      bytes += tokens_[first + count].bytes.size();
      ++count;
    }
    // Starts from the fullest record and gives back one token at a time until the length is
    // allowed and the tokens behind it can be laid out too.
    for (; count > 0; --count) {
      if (!(continuation && LengthReadsAsControl(bytes))) {
        if (auto rest = From(first + count, true)) {
          rest->insert(rest->begin(), count);
          return rest;
        }
      }
      bytes -= tokens_[first + count - 1].bytes.size();
    }
    // Remembering dead ends keeps the backtracking from searching the same tail again for each way
    // of reaching it.
    failed_[key] = true;
    return std::nullopt;
  }

 private:
  const Tokens &tokens_;
  std::map<std::pair<size_t, bool>, bool> failed_;
};

// Only lengths the look-ahead misreads remain: records as full as they go.
template <typename Tokens>
std::vector<size_t> GreedySizes(const Tokens &tokens) {
  std::vector<size_t> sizes;
  size_t bytes = 0, count = 0;
  for (const Token &t : tokens) {
    if (count > 0 && bytes + t.bytes.size() > kMaxRecordContent) {
      sizes.push_back(count);
      bytes = count = 0;
    }
    bytes += t.bytes.size();
    ++count;
  }
  if (count > 0) sizes.push_back(count);
  return sizes;
}

template <typename Tokens>
std::vector<size_t> Sizes(const Tokens &tokens, bool continuation) {
  Partition<Tokens> partition(tokens);
  std::optional<std::vector<size_t>> sizes = partition.From(0, continuation);
  return sizes ? *sizes : GreedySizes(tokens);
}

// When several tokens of one record carry an override, the last one wins.
template <typename Iterator>
Record MakeRecord(Iterator first, Iterator last) {
  Record record;
  for (Iterator t = first; t != last; ++t) {
    record.content.insert(record.content.end(), t->bytes.begin(), t->bytes.end());
    if (t->header) record.header = t->header;
    if (t->trailer) record.trailer = *t->trailer;
  }
  return record;
}

}  // namespace

std::optional<std::vector<Record>> LayOut(const std::vector<Token> &tokens, bool continuation) {
  // Checked first because no sizing can fit such a token: Partition would fail and GreedySizes
  // would make an oversized record.
  for (const Token &t : tokens) {
    if (t.bytes.size() > kMaxRecordContent) return std::nullopt;
  }
  std::vector<Record> records;
  size_t next = 0;
  for (size_t count : Sizes(tokens, continuation)) {
    records.push_back(MakeRecord(tokens.begin() + next, tokens.begin() + next + count));
    next += count;
  }
  return records;
}

void StreamingLayout::Begin(bool continuation) {
  tokens_.clear();
  bytes_ = 0;
  continuation_ = continuation;
}

void StreamingLayout::EmitFirst(size_t count) {
  emit_(MakeRecord(tokens_.begin(), tokens_.begin() + count));
  for (size_t i = 0; i < count; ++i) {
    bytes_ -= tokens_.front().bytes.size();
    tokens_.pop_front();
  }
  // Whatever is still queued now follows a record of the same paragraph, so its length must avoid
  // the control bytes.
  continuation_ = true;
}

bool StreamingLayout::Add(Token token) {
  if (token.bytes.size() > kMaxRecordContent) return false;
  bytes_ += token.bytes.size();
  tokens_.push_back(std::move(token));
  // Decide the first record only while tokens stand behind it; the last
  // token stays, since an override may still be given for it.
  while (bytes_ > kLookAheadBytes) EmitFirst(Sizes(tokens_, continuation_).front());
  return true;
}

void StreamingLayout::Finish() {
  // All sizes are settled before the first record goes out, since EmitFirst takes tokens off the
  // queue they were computed from.
  const std::vector<size_t> sizes = Sizes(tokens_, continuation_);
  for (size_t count : sizes) EmitFirst(count);
}

void AppendRecord(Bytes &out, const Record &record) {
  if (record.header) {
    out.insert(out.end(), record.header->begin(), record.header->end());
  } else {
    // Content of 300 bytes gives 304, written high byte first as 1 and 48.
    const size_t length = record.content.size() + wmformat::kRecordFramingBytes;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  }
  out.insert(out.end(), record.content.begin(), record.content.end());
  out.insert(out.end(), record.trailer.begin(), record.trailer.end());
}

}  // namespace wmtool::writer
