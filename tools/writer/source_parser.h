// Splits writer source into items: literal text, {commands} and line ends,
// pulled from a source input piece by piece, so that no line is ever held
// whole.  A newline inside a command is white space, so a long command may
// run over several lines.
#ifndef WORDMARC_TOOLS_WRITER_SOURCE_PARSER_H
#define WORDMARC_TOOLS_WRITER_SOURCE_PARSER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wmtool::writer {

// Where source text comes from.  The writer reads it twice: once to learn
// whether it gives a format record, once to write.
class SourceInput {
 public:
  virtual ~SourceInput() = default;
  // Up to size bytes into buffer; 0 at the end.  On a failure sets error and
  // returns 0.
  virtual size_t Read(char *buffer, size_t size, std::string &error) = 0;
  // Back to the first byte; false with error set when that cannot be done.
  virtual bool Rewind(std::string &error) = 0;
};

// Source text held in memory.
class MemorySource : public SourceInput {
 public:
  explicit MemorySource(std::string_view text) : text_(text) {}
  size_t Read(char *buffer, size_t size, std::string &error) override;
  bool Rewind(std::string &) override {
    at_ = 0;
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

struct SourceItem {
  enum Kind { kText, kCommand, kLineEnd } kind = kText;
  // kText: literal text, never a newline, at most kMaxTextPiece bytes and
  // never a UTF-8 sequence cut in two (a long run of text comes in pieces);
  // kCommand: the body between the braces.
  std::string text;
  // kText and kCommand: where the item starts; kLineEnd: where the line
  // that ends began.  Counted from 1.
  int line = 0;
};

inline constexpr size_t kMaxTextPiece = 4096;

class SourceParser {
 public:
  explicit SourceParser(SourceInput &input) : input_(input) {}

  // The next item; false at the end of the source or on an error.  The last
  // line ends with a kLineEnd whether or not a newline closes it; a newline
  // at the very end begins no further line.
  bool Next(SourceItem &item);
  const std::string &error() const { return error_; }
  int errorLine() const { return errorLine_; }
  // Where the line of the item just returned began (for a kLineEnd: the
  // next line).
  int lineStart() const { return lineStart_; }
  // The error was the input's, not the source text's.
  bool inputFailed() const { return inputFailed_; }

 private:
  // The byte offset bytes ahead, or -1 past the end (or on a failure).
  int PeekAt(size_t offset);
  int Get();
  bool Fill();
  bool TakeText(SourceItem &item, size_t keep);

  SourceInput &input_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  size_t at_ = 0, end_ = 0;
  bool ended_ = false, started_ = false;
  int line_ = 1;
  int lineStart_ = 1;
  bool lineHasItems_ = false;
  std::string text_;
  int textLine_ = 1;
  std::string error_;
  int errorLine_ = 0;
  bool inputFailed_ = false;
};

// The command name: the body up to the first white space.
std::string_view CommandName(std::string_view body);
// The body after the name and the white space behind it.
std::string_view CommandRest(std::string_view body);

}  // namespace wmtool::writer

#endif
