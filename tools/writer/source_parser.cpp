#include "source_parser.h"

namespace wmtool::writer {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

ParseResult ParseSource(std::string_view source) {
  ParseResult result;
  int line = 1;
  size_t pos = 0;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte-order mark is not text
  SourceLine current{{}, line};
  std::string text;
  int textLine = line;

  const auto flushText = [&] {
    if (!text.empty()) current.items.push_back({SourceItem::kText, text, textLine});
    text.clear();
  };
  const auto endLine = [&] {
    flushText();
    result.lines.push_back(std::move(current));
    current = SourceLine{{}, line};
  };

  while (pos < source.size()) {
    const char c = source[pos];
    if (c == '\n') {
      // A carriage return before the newline belongs to the line ending.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      ++line;
      endLine();
      ++pos;
      textLine = line;
      continue;
    }
    if (c != '{') {
      if (text.empty()) textLine = line;
      text.push_back(c);
      ++pos;
      continue;
    }
    if (pos + 1 < source.size() && source[pos + 1] == '{') {  // {{ writes a brace
      if (text.empty()) textLine = line;
      text.push_back('{');
      pos += 2;
      continue;
    }
    // A command: find its closing brace, counting nested groups.
    flushText();
    const int start = line;
    int depth = 1;
    size_t end = pos + 1;
    for (; end < source.size() && depth > 0; ++end) {
      if (source[end] == '{') ++depth;
      if (source[end] == '}') --depth;
      if (source[end] == '\n') ++line;
    }
    if (depth > 0) {
      result.error = "command not closed: a '{' without its '}'";
      result.errorLine = start;
      return result;
    }
    current.items.push_back(
        {SourceItem::kCommand, std::string(source.substr(pos + 1, end - pos - 2)), start});
    pos = end;
    textLine = line;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  // The newline that ends the last line does not begin another paragraph.
  if (!text.empty() || !current.items.empty()) endLine();
  return result;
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
