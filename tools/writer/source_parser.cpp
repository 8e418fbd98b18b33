#include "source_parser.h"

#include <algorithm>
#include <cstring>

namespace wmtool::writer {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes at the end of text that must wait for the next piece: a carriage
// return, which may belong to a line ending, or a UTF-8 sequence not yet
// complete.
size_t HeldBackTail(const std::string &text) {
  if (text.back() == '\r') return 1;
  size_t continuation = 0;
  while (continuation < 3 && continuation < text.size() &&
         (static_cast<uint8_t>(text[text.size() - 1 - continuation]) & 0xC0) == 0x80) {
    ++continuation;
  }
  if (continuation == text.size()) return 0;
  const uint8_t lead = static_cast<uint8_t>(text[text.size() - 1 - continuation]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return continuation + 1 < length ? continuation + 1 : 0;
}

}  // namespace

size_t MemorySource::Read(char *buffer, size_t size, std::string &) {
  const size_t n = std::min(size, text_.size() - at_);
  std::memcpy(buffer, text_.data() + at_, n);
  at_ += n;
  return n;
}

bool SourceParser::Fill() {
  if (ended_) return false;
  if (at_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  std::string error;
  const size_t n = input_.Read(buffer_.data() + end_, buffer_.size() - end_, error);
  if (n == 0) {
    ended_ = true;
    if (!error.empty()) {
      inputFailed_ = true;
      error_ = error;
    }
    return false;
  }
  end_ += n;
  return true;
}

int SourceParser::PeekAt(size_t offset) {
  while (end_ - at_ <= offset) {
    if (!Fill()) return -1;
  }
  return static_cast<uint8_t>(buffer_[at_ + offset]);
}

int SourceParser::Get() {
  const int c = PeekAt(0);
  if (c >= 0) ++at_;
  return c;
}

bool SourceParser::TakeText(SourceItem &item, size_t keep) {
  const size_t n = text_.size() - keep;
  item.kind = SourceItem::kText;
  item.text.assign(text_, 0, n);
  item.line = textLine_;
  text_.erase(0, n);
  lineHasItems_ = true;
  return true;
}

bool SourceParser::Next(SourceItem &item) {
  if (inputFailed_ || !error_.empty()) return false;
  if (!started_) {
    started_ = true;
    // A byte-order mark is not text.
    if (PeekAt(0) == 0xEF && PeekAt(1) == 0xBB && PeekAt(2) == 0xBF) at_ += 3;
  }
  for (;;) {
    const int c = PeekAt(0);
    if (c < 0 || c == '\n') {
      if (inputFailed_) return false;
      // A carriage return before the newline belongs to the line ending.
      if (!text_.empty() && text_.back() == '\r') text_.pop_back();
      if (!text_.empty()) return TakeText(item, 0);
      // The newline that ends the last line does not begin another.
      if (c < 0 && !lineHasItems_) return false;
      if (c == '\n') ++at_;
      item.kind = SourceItem::kLineEnd;
      item.text.clear();
      item.line = lineStart_;
      ++line_;
      lineStart_ = line_;
      lineHasItems_ = false;
      return true;
    }
    if (c != '{' || PeekAt(1) == '{') {  // text; {{ writes a brace
      at_ += c == '{' ? 2 : 1;
      if (text_.empty()) textLine_ = line_;
      text_.push_back(static_cast<char>(c));
      if (text_.size() >= kMaxTextPiece) {
        const size_t keep = HeldBackTail(text_);
        if (keep < text_.size()) return TakeText(item, keep);
      }
      continue;
    }
    if (!text_.empty()) return TakeText(item, 0);
    // A command: up to its closing brace, counting nested groups.
    ++at_;
    const int start = line_;
    int depth = 1;
    std::string body;
    for (;;) {
      const int d = Get();
      if (d < 0) {
        if (!inputFailed_) {
          error_ = "command not closed: a '{' without its '}'";
          errorLine_ = start;
        }
        return false;
      }
      if (d == '{') ++depth;
      if (d == '}' && --depth == 0) break;
      if (d == '\n') ++line_;
      body.push_back(static_cast<char>(d));
    }
    item.kind = SourceItem::kCommand;
    item.text = std::move(body);
    item.line = start;
    lineHasItems_ = true;
    return true;
  }
}

std::string_view CommandName(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && IsSpace(body[i])) ++i;
  size_t j = i;
  while (j < body.size() && !IsSpace(body[j])) ++j;
  return body.substr(i, j - i);
}

std::string_view CommandRest(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && IsSpace(body[i])) ++i;
  while (i < body.size() && !IsSpace(body[i])) ++i;
  if (i < body.size()) ++i;  // one separating space; the rest is kept as written
  return body.substr(i);
}

}  // namespace wmtool::writer
