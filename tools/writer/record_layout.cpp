#include "record_layout.h"

#include <map>

namespace wmtool::writer {
namespace {

bool LengthReadsAsControl(size_t content) {
  const uint8_t low = static_cast<uint8_t>(content + 4);
  return low == 8 || low == 9 || low == 13;
}

class Partition {
 public:
  explicit Partition(const std::vector<Token> &tokens) : tokens_(tokens) {}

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
    for (; count > 0; --count) {
      if (!(continuation && LengthReadsAsControl(bytes))) {
        if (auto rest = From(first + count, true)) {
          rest->insert(rest->begin(), count);
          return rest;
        }
      }
      bytes -= tokens_[first + count - 1].bytes.size();
    }
    failed_[key] = true;
    return std::nullopt;
  }

 private:
  const std::vector<Token> &tokens_;
  std::map<std::pair<size_t, bool>, bool> failed_;
};

}  // namespace

std::optional<std::vector<Record>> LayOut(const std::vector<Token> &tokens, bool continuation) {
  for (const Token &t : tokens) {
    if (t.bytes.size() > kMaxRecordContent) return std::nullopt;
  }
  Partition partition(tokens);
  std::optional<std::vector<size_t>> sizes = partition.From(0, continuation);
  if (!sizes) {
    // Only lengths the look-ahead misreads remain: lay out greedily all the same.
    sizes.emplace();
    size_t bytes = 0, count = 0;
    for (const Token &t : tokens) {
      if (count > 0 && bytes + t.bytes.size() > kMaxRecordContent) {
        sizes->push_back(count);
        bytes = count = 0;
      }
      bytes += t.bytes.size();
      ++count;
    }
    if (count > 0) sizes->push_back(count);
  }
  std::vector<Record> records;
  size_t next = 0;
  for (size_t count : *sizes) {
    Record record;
    for (size_t i = next; i < next + count; ++i) {
      const Token &t = tokens[i];
      record.content.insert(record.content.end(), t.bytes.begin(), t.bytes.end());
      if (t.header) record.header = t.header;
      if (t.trailer) record.trailer = *t.trailer;
    }
    next += count;
    records.push_back(std::move(record));
  }
  return records;
}

void AppendRecord(Bytes &out, const Record &record) {
  if (record.header) {
    out.insert(out.end(), record.header->begin(), record.header->end());
  } else {
    const size_t length = record.content.size() + 4;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  }
  out.insert(out.end(), record.content.begin(), record.content.end());
  out.insert(out.end(), record.trailer.begin(), record.trailer.end());
}

}  // namespace wmtool::writer
