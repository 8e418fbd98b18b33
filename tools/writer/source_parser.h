// Splits writer source into paragraph lines, each a sequence of literal text
// and {commands}.  A newline inside a command is white space, so a long
// command may run over several lines.
#ifndef WORDMARC_TOOLS_WRITER_SOURCE_PARSER_H
#define WORDMARC_TOOLS_WRITER_SOURCE_PARSER_H

#include <string>
#include <string_view>
#include <vector>

namespace wmtool::writer {

struct SourceItem {
  enum Kind { kText, kCommand } kind;
  std::string text;  // kText: the literal text; kCommand: the body between the braces
  int line;          // where the item starts, counted from 1
};

struct SourceLine {
  std::vector<SourceItem> items;
  int line;
};

struct ParseResult {
  std::vector<SourceLine> lines;
  std::string error;  // empty when the source parsed
  int errorLine = 0;
};

ParseResult ParseSource(std::string_view source);

// The command name: the body up to the first white space.
std::string_view CommandName(std::string_view body);
// The body after the name and the white space behind it.
std::string_view CommandRest(std::string_view body);

}  // namespace wmtool::writer

#endif
