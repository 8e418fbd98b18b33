/*
 * Turns marked-up source text into the bytes of a document in two passes. Survey reads the source
 * once to learn whether it gives a format record and which lines hold block commands; after a
 * rewind, Document reads it again and writes. Text and inline commands become tokens that the
 * layout gathers into records, while block commands bypass the layout; both end in one buffer that
 * is flushed in pieces. Errors in the source travel as Failure and a refused write as
 * OutputFailed, and WriteDocument turns either into a status.
 */
#include "document_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "record_layout.h"
#include "source_parser.h"
#include "wordmarc_format.h"

namespace wmtool::writer {
namespace {

using wmhost::NextUtf8;

using namespace wmformat;

// The position bytes {sup} and {sub} write: any byte above kRaisedAbove
// raises, any up to kLoweredUpTo lowers.
constexpr uint8_t kRaised = 9;
constexpr uint8_t kLowered = 5;
// Stops the build if the format's thresholds move so far that either byte would no longer shift
// text its own way.
static_assert(kRaised > kRaisedAbove && kLowered <= kLoweredUpTo);
constexpr size_t kMaxRun = 253;  // characters of one positioned run: L is one byte, L - 2 of them
constexpr size_t kOutputPiece = 1 << 16;  // bytes gathered before they go to the output

// Carries the message only; the line it belongs to is whatever Writer's line_ holds at the throw,
// so line_ must be set first.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Accepts decimal or 0x digits with an optional minus in front, and only if the whole text is used
// up: -0x10 gives -16, 010 gives ten, while 12a and an empty text give nothing.
std::optional<long> ParseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return negative ? -value : value;
}

// One argument: a number, a quoted string or a bare word.
struct Arg {
  std::string text;
  // Keeps digits in quotes from being read as a number: NumberIn refuses a quoted argument, and
  // AppendBytes encodes "65" as two characters but takes a bare 65 as one byte.
  bool quoted = false;
};

// Splits at white space. A quote opens a string only where an argument starts, so a quote in the
// middle of a bare word is an ordinary character. An empty pair of quotes still yields an
// argument, with empty text.
std::vector<Arg> SplitArgs(std::string_view s) {
  std::vector<Arg> args;
  size_t i = 0;
  while (i < s.size()) {
    if (IsSpace(s[i])) {
      ++i;
      continue;
    }
    Arg arg;
    if (s[i] == '"' || s[i] == '\'') {
      const char quote = s[i++];
      arg.quoted = true;
      while (i < s.size() && s[i] != quote) {
        // The backslash is dropped and the character after it taken as it stands, so an escaped
        // quote does not close the string.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        arg.text.push_back(s[i++]);
      }
      if (i >= s.size()) throw Failure("a quoted argument is not closed");
      ++i;
    } else {
      while (i < s.size() && !IsSpace(s[i])) arg.text.push_back(s[i++]);
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// Both bounds are inclusive. Callers narrow the result to one or two bytes without a further
// check, so the range they pass must fit what they write.
long NumberIn(const Arg &arg, long low, long high, const char *what) {
  const std::optional<long> n = arg.quoted ? std::nullopt : ParseNumber(arg.text);
  if (!n || *n < low || *n > high) {
    throw Failure(std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not '" + arg.text + "'");
  }
  return *n;
}

// Separate from Failure because the source is not at fault: WriteDocument reports it with
// outputFailed set and no line.
class OutputFailed {};

// Holds the state of one document. Survey has to finish before Document starts, since Document
// relies on formatGiven_, blockLines_ and firstMixedLine_. The charset and the output are held by
// reference and must outlive the writer, and the layout's callback captures this, so a Writer must
// stay where it was constructed.
class Writer {
 public:
  Writer(const Charset &charset, DocumentOutput &output)
      : charset_(charset), output_(output), layout_([this](const Record &r) { Put(r); }) {}

  // The first pass: whether the source gives a format record, which lines
  // hold block commands, and the first line that mixes them with content.
  void Survey(SourceInput &input) {
    SourceParser parser(input);
    bool block = false, content = false;
    for (SourceItem item; parser.Next(item);) {
      if (item.kind == SourceItem::kLineEnd) {
        // Added as the lines end, so the list is in ascending order; Document walks it with one
        // iterator that only moves forward.
        if (block) blockLines_.push_back(item.line);
        if (block && content && firstMixedLine_ == 0) firstMixedLine_ = item.line;
        block = content = false;
        continue;
      }
      const std::string_view name = CommandName(item.text);
      if (item.kind == SourceItem::kText) {
        // Blanks around a block command do not make the line a mixed one.
        if (item.text.find_first_not_of(" \t") != std::string::npos) content = true;
      } else if (IsComment(item.text)) {
        continue;
      } else {
        // {noformat} counts too: it writes nothing itself, and its whole effect is that Document
        // leaves out the default format record.
        if (name == "format" || name == "noformat") formatGiven_ = true;
        (IsBlock(name) ? block : content) = true;
      }
    }
    Check(parser);
  }

  // The second pass: the document, put out as it is made.
  void Document(SourceInput &input) {
    // Open refuses a document without a format record: give every document one.
    if (!formatGiven_) Put(Record{{kEscapeByte, 0, kEscFormat, 0, 0}, {}, kDefaultTrailer});
    SourceParser parser(input);
    auto nextBlockLine = blockLines_.begin();
    bool lineHadItems = false;
    for (SourceItem item; parser.Next(item);) {
      // blockLines_ was filled from line-end items, so any other item has to be looked up by the
      // start of its line, not by its own position.
      const int lineStart = item.kind == SourceItem::kLineEnd ? item.line : parser.lineStart();
      while (nextBlockLine != blockLines_.end() && *nextBlockLine < lineStart) ++nextBlockLine;
      const bool blockLine = nextBlockLine != blockLines_.end() && *nextBlockLine == lineStart;
      // Raised in this pass and not in Survey, so an error on an earlier line is reported first.
      // When no line is mixed, firstMixedLine_ stays 0.
      if (lineStart == firstMixedLine_) {
        line_ = lineStart;
        throw Failure(
            "a line with a block command ({format}, {noformat}, {page}, {raw}) holds nothing "
            "else");
      }
      // Set before the item is handled, so that a Failure thrown below is reported at this item's
      // line.
      line_ = item.line;
      if (item.kind == SourceItem::kLineEnd) {
        // An empty line is an empty paragraph; a line of comments only writes nothing.
        if (!blockLine && !inParagraph_ && !lineHadItems) BeginParagraph();
        if (inParagraph_) EndParagraph();
        lineHadItems = false;
        continue;
      }
      lineHadItems = true;
      if (item.kind == SourceItem::kText) {
        if (blockLine) continue;  // white space beside block commands
        BeginParagraph();
        PushText(item.text);
      } else if (IsComment(item.text)) {
        continue;
      } else if (blockLine) {
        Block(item.text);
      } else {
        BeginParagraph();
        Inline(item.text);
      }
    }
    // The loop also ends when the parser meets an error, so that is ruled out before the last
    // piece goes out.
    Check(parser);
    Flush();
  }

  int line() const { return line_; }

 private:
  void Check(const SourceParser &parser) {
    if (parser.inputFailed()) {
      // A failed read belongs to no source line, which 0 stands for.
      line_ = 0;
      throw Failure(parser.error());
    }
    if (!parser.error().empty()) {
      line_ = parser.errorLine();
      throw Failure(parser.error());
    }
  }

  // ---- Output ----------------------------------------------------------------

  void Put(const Record &record) {
    // The size is tested after the record is added, so a piece can be larger than 65536 bytes and
    // records are not cut to fit it.
    AppendRecord(out_, record);
    if (out_.size() >= kOutputPiece) Flush();
  }

  // An empty buffer makes no call to the output. A refused write ends the whole run through the
  // exception, so nothing is tried again.
  void Flush() {
    if (!out_.empty() && !output_.Write(out_.data(), out_.size())) throw OutputFailed{};
    out_.clear();
  }

  static bool IsComment(std::string_view body) { return !body.empty() && body[0] == '#'; }
  static bool IsBlock(std::string_view name) {
    return name == "format" || name == "noformat" || name == "page" || name == "raw";
  }

  // ---- Paragraphs ------------------------------------------------------------

  void BeginParagraph() {
    // Called before every text item and inline command, and does nothing inside an open paragraph.
    // Clearing nobreak_ here limits {nobreak} to the paragraph it stands in.
    if (inParagraph_) return;
    inParagraph_ = true;
    nobreak_ = false;
    layout_.Begin(false);
  }

  // The paragraph byte is pushed before the cut so that it closes the paragraph's last record. Cut
  // leaves the layout begun as a continuation; BeginParagraph begins it again as a first record
  // before more content comes.
  void EndParagraph() {
    if (!nobreak_) Push({kParagraphByte});
    Cut();
    inParagraph_ = false;
  }

  // ---- Tokens --------------------------------------------------------------

  void Push(Bytes bytes) {
    // A token is the unit the layout takes whole, so an escape must arrive in a single call.
    // Pending overrides go with this token and are used up by it.
    Token t{std::move(bytes), pendingHeader_, pendingTrailer_};
    pendingHeader_.reset();
    pendingTrailer_.reset();
    if (!layout_.Add(std::move(t))) throw Failure("an escape is too long for one record");
  }

  // Ends the current record here; the paragraph's further records are
  // continuations.
  void Cut() {
    // With no content gathered, a cut adds no record and leaves pending overrides waiting for the
    // next token, so two {cut} in a row act as one.
    if (layout_.empty()) return;
    // An override given after the last content belongs to the record it ends.
    if (pendingHeader_) layout_.back().header = pendingHeader_;
    if (pendingTrailer_) layout_.back().trailer = pendingTrailer_;
    pendingHeader_.reset();
    pendingTrailer_.reset();
    layout_.Finish();
    layout_.Begin(true);
  }

  // Gives exactly one byte per character, so the size of the result is a character count even
  // where the source needs several UTF-8 bytes. Run and CharacterArg depend on this. A character
  // outside the charset is an error, not replaced.
  Bytes Encode(std::string_view text) const {
    Bytes bytes;
    size_t pos = 0;
    while (pos < text.size()) {
      const int32_t c = NextUtf8(text, pos);
      if (c < 0) throw Failure("the source is not valid UTF-8");
      const int b = charset_.Encode(static_cast<char32_t>(c));
      if (b < 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        throw Failure(std::string("the character ") + code + " cannot be written in " +
                      std::string(charset_.name()));
      }
      bytes.push_back(static_cast<uint8_t>(b));
    }
    return bytes;
  }

  void PushText(std::string_view text) {
    // A tab in the text is a tab; other control bytes would end or break
    // records unseen, so they are written on purpose with {bytes}.
    for (const char c : text) {
      // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
      // negative and be taken for control characters.
      if (static_cast<uint8_t>(c) < 0x20 && c != '\t') {
        throw Failure("the control character " + std::to_string(static_cast<int>(c)) +
                      " cannot stand in text; write it as {bytes " +
                      std::to_string(static_cast<int>(c)) + "}");
      }
    }
    // Each character is a token of its own, so a long text can be divided between records at any
    // character.
    for (uint8_t b : Encode(text)) Push({b});
  }

  // A byte argument: a number from 0 to 255, or a quoted string of characters.
  void AppendBytes(Bytes &out, const std::vector<Arg> &args, size_t first) const {
    // Starts at index first, so callers can skip arguments they have read themselves. Bare and
    // quoted arguments mix freely: 13 "ab" gives the byte 13 and then the two encoded letters.
    for (size_t i = first; i < args.size(); ++i) {
      if (args[i].quoted) {
        const Bytes b = Encode(args[i].text);
        out.insert(out.end(), b.begin(), b.end());
      } else {
        out.push_back(static_cast<uint8_t>(NumberIn(args[i], 0, 255, "a byte")));
      }
    }
  }

  // A character argument: one character as written, a quoted one, or its byte value.
  uint8_t CharacterArg(const Arg &arg) const {
    // A bare argument that starts with a digit is a byte value: 7 means byte 7, and the digit
    // itself has to be quoted as "7".
    if (!arg.quoted && !arg.text.empty() && arg.text[0] >= '0' && arg.text[0] <= '9') {
      return static_cast<uint8_t>(NumberIn(arg, 0, 255, "a character value"));
    }
    const Bytes b = Encode(arg.text);
    if (b.size() != 1) throw Failure("'" + arg.text + "' is not one character");
    return b[0];
  }

  // Runs over the raw text before it is split into arguments, so the brace forms are resolved
  // inside quotes as well: a{lb}b{rb} becomes a{b}. A closing brace found here passes through
  // unchanged.
  static std::string Unbrace(std::string_view body) {
    // Braces inside a command are written {lb} and {rb} (or {{).
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] != '{') {
        out.push_back(body[i]);
        continue;
      }
      if (body.substr(i, 2) == "{{") {
        out.push_back('{');
        ++i;
      } else if (body.substr(i, 4) == "{lb}") {
        out.push_back('{');
        i += 3;
      } else if (body.substr(i, 4) == "{rb}") {
        out.push_back('}');
        i += 3;
      } else {
        throw Failure("a command cannot hold another command; write braces as {lb} and {rb}");
      }
    }
    return out;
  }

  // ---- Inline commands -------------------------------------------------------

  // What Inline hands a command's handler.
  struct InlineCall {
    // The views and references reach into Inline's parameter and locals, so a handler must not
    // keep them after it returns.
    std::string_view name;
    const std::string &rest;  // the text after the name, braces resolved
    const std::vector<Arg> &args;
    uint8_t value;  // the table's value for the command
  };
  // kWords: the rest split into arguments, their count checked; kAnyWords:
  // split, any count; kText: the rest as it stands.
  enum class ArgShape { kWords, kAnyWords, kText };
  // One row of the command table. For shapes other than kWords the two counts are not looked at,
  // and the handler checks its own arguments.
  struct InlineCommand {
    std::string_view name;
    ArgShape shape;
    size_t fewest, most;  // arguments, for kWords
    void (Writer::*handle)(const InlineCall &);
    uint8_t value = 0;  // what commands that share a handler differ in
  };

  // A new inline command needs a row here and a handler. Rows can share a handler and differ by
  // value: {sup} and {sub} both call Shifted, with 9 and 5. Returns null for a name that is not in
  // the table.
  static const InlineCommand *FindInline(std::string_view name) {
    using S = ArgShape;
    static constexpr InlineCommand kCommands[] = {
        {"lb", S::kWords, 0, 0, &Writer::Brace, '{'},
        {"rb", S::kWords, 0, 0, &Writer::Brace, '}'},
        {"tab", S::kWords, 0, 0, &Writer::ControlByte, kTabByte},
        {"dtab", S::kWords, 0, 0, &Writer::ControlByte, kDecimalTabByte},
        {"bytes", S::kAnyWords, 0, 0, &Writer::RawBytes},
        {"on", S::kWords, 0, 1, &Writer::Attribute, kEscItalicOn},
        {"off", S::kWords, 0, 1, &Writer::Attribute, kEscItalicOff},
        {"framed", S::kWords, 1, 1, &Writer::Outlined},
        {"flag", S::kWords, 2, 2, &Writer::Flagged},
        {"sup", S::kText, 0, 0, &Writer::Shifted, kRaised},
        {"sub", S::kText, 0, 0, &Writer::Shifted, kLowered},
        {"pos", S::kText, 0, 0, &Writer::Positioned},
        {"num", S::kWords, 1, 1, &Writer::Number},
        {"indent", S::kWords, 1, 1, &Writer::Indent},
        {"region", S::kWords, 0, 0, &Writer::Region},
        {"br", S::kWords, 0, 0, &Writer::RegionEnd},
        {"lit", S::kWords, 1, 1, &Writer::Literal},
        {"esc", S::kAnyWords, 0, 0, &Writer::AnyEscape},
        {"skip", S::kText, 0, 0, &Writer::Hidden},
        {"cut", S::kWords, 0, 0, &Writer::CutHere},
        {"nobreak", S::kWords, 0, 0, &Writer::NoBreak},
        {"header", S::kWords, 2, 2, &Writer::Override, 0},
        {"trailer", S::kWords, 2, 2, &Writer::Override, 1},
    };
    for (const InlineCommand &command : kCommands) {
      if (command.name == name) return &command;
    }
    return nullptr;
  }

  void Inline(std::string_view body) {
    const std::string_view name = CommandName(body);
    const std::string rest = Unbrace(CommandRest(body));
    const InlineCommand *command = FindInline(name);
    const bool text = command != nullptr && command->shape == ArgShape::kText;
    // Running text must not be split, or an apostrophe at the start of a word, as in {sup 'tis},
    // would open a quoted argument that never closes.
    const std::vector<Arg> args = text ? std::vector<Arg>{} : SplitArgs(rest);
    if (command == nullptr) {
      if (IsBlock(name)) throw Failure("{" + std::string(name) + "} stands on a line of its own");
      throw Failure("unknown command {" + std::string(name) + "}");
    }
    const size_t low = command->fewest, high = command->most;
    if (command->shape == ArgShape::kWords && (args.size() < low || args.size() > high)) {
      throw Failure("{" + std::string(name) + "} takes " +
                    (low == high ? std::to_string(low)
                                 : std::to_string(low) + " to " + std::to_string(high)) +
                    " argument" + (high == 1 ? "" : "s"));
    }
    (this->*command->handle)({name, rest, args, command->value});
  }

  // Goes through PushText, so the brace is encoded in the charset like typed text; ControlByte
  // pushes its value unencoded.
  void Brace(const InlineCall &call) { PushText(std::string(1, static_cast<char>(call.value))); }
  void ControlByte(const InlineCall &call) { Push({call.value}); }
  // The bytes become separate tokens, so a record may end between any two of them. {esc} is the
  // command that keeps its bytes together.
  void RawBytes(const InlineCall &call) {
    Bytes b;
    AppendBytes(b, call.args, 0);
    for (uint8_t byte : b) Push({byte});
  }
  void Attribute(const InlineCall &call) {
    // The second byte of an escape is its length, counted from the code onwards: 1 for the code
    // alone, 2 once an argument byte follows.
    Bytes e{kEscapeByte, 1, call.value};
    if (call.args.size() == 1) {
      e[1] = 2;
      AppendBytes(e, call.args, 0);
    }
    Push(e);
  }
  void Outlined(const InlineCall &call) {
    Push({kEscapeByte, 3, kEscOutlinedChar, 1, CharacterArg(call.args[0])});
  }
  void Flagged(const InlineCall &call) {
    Push({kEscapeByte, 3, kEscFlaggedChar,
          static_cast<uint8_t>(NumberIn(call.args[0], 0, 255, "the flags")),
          CharacterArg(call.args[1])});
  }
  void Shifted(const InlineCall &call) { Run(call.value, call.rest); }
  void Positioned(const InlineCall &call) {
    // The helpers that part a command's name from its rest are used again here to part the
    // position from the text, which is then taken as it stands, without quoting rules.
    const std::vector<Arg> first = SplitArgs(CommandName(call.rest));
    if (first.size() != 1) throw Failure("{pos} takes a position byte and the text");
    Run(static_cast<uint8_t>(NumberIn(first[0], 0, 255, "the position")), CommandRest(call.rest));
  }
  void Number(const InlineCall &call) {
    // The insert carries a signed 16-bit number.
    const long n = NumberIn(call.args[0], -32768, 32767, "the number");
    // High byte first, in two's complement: 300 gives 1 and 44, and -2 gives 255 and 254.
    Push({kEscapeByte, 3, kEscNumber, static_cast<uint8_t>((n >> 8) & 0xFF),
          static_cast<uint8_t>(n & 0xFF)});
  }
  void Indent(const InlineCall &call) {
    const long columns = NumberIn(call.args[0], 1, 256, "the indent in columns");
    // Stored as one less, which lets 256 columns fit into a byte: 1 is written as 0 and 256 as
    // 255.
    Push({kEscapeByte, 3, kEscIndent, 0, static_cast<uint8_t>(columns - 1)});
  }
  void Region(const InlineCall &) { Push({kEscapeByte, 3, kEscBeginRegion, 0, 0}); }
  void RegionEnd(const InlineCall &) { Push({kEscapeByte, 1, kEscTabRestart}); }
  void Literal(const InlineCall &call) {
    Push({kEscapeByte, 2, kEscLiteralChar, CharacterArg(call.args[0])});
  }
  void AnyEscape(const InlineCall &call) { Escape(call.args); }
  void Hidden(const InlineCall &call) {
    // The escape drops the rest of its record: the hidden text gets one of its own.
    Cut();
    Bytes e{kEscapeByte, 0, kEscDropRecord};
    const Bytes text = Encode(call.rest);
    e.insert(e.end(), text.begin(), text.end());
    // Counts the code and the text, but stops at what a byte can hold: ten characters give 11 and
    // three hundred give 255. The text itself is not shortened.
    e[1] = static_cast<uint8_t>(std::min<size_t>(255, text.size() + 1));
    Push(e);
    // Without this second cut, whatever follows the command would join the record that is dropped.
    Cut();
  }
  void CutHere(const InlineCall &) { Cut(); }
  // Only sets a flag that EndParagraph reads, so it works from anywhere in the paragraph.
  void NoBreak(const InlineCall &) { nobreak_ = true; }
  void Override(const InlineCall &call) {
    // The pair waits until the next token takes it, or until Cut gives it to the record being
    // ended. A second override of the same kind before that replaces the first.
    std::array<uint8_t, 2> pair = {static_cast<uint8_t>(NumberIn(call.args[0], 0, 255, "a byte")),
                                   static_cast<uint8_t>(NumberIn(call.args[1], 0, 255, "a byte"))};
    (call.value == 0 ? pendingHeader_ : pendingTrailer_) = pair;
  }

  // A positioned run: the position byte, then the characters; long text takes several.
  void Run(uint8_t position, std::string_view text) {
    const Bytes chars = Encode(text);
    size_t at = 0;
    // The test comes last so that an empty text still writes one run, holding only its position
    // byte.
    do {
      const size_t n = std::min(kMaxRun, chars.size() - at);
      // The length covers the code, the position and the characters: 300 characters make one run
      // of 253 with length 255 and one of 47 with length 49, each repeating the position.
      Bytes e{kEscapeByte, static_cast<uint8_t>(n + 2), kEscPositionedRun, position};
      e.insert(e.end(), chars.begin() + at, chars.begin() + at + n);
      Push(e);
      at += n;
    } while (at < chars.size());
  }

  // {esc CODE [len=L] BYTES...}: L defaults to the parameter count + 1.
  void Escape(const std::vector<Arg> &args) {
    if (args.empty()) throw Failure("{esc} takes a code and its parameter bytes");
    const uint8_t code = static_cast<uint8_t>(NumberIn(args[0], 0, 255, "the escape code"));
    size_t first = 1;
    std::optional<uint8_t> length;
    // Recognised only unquoted and directly after the code; anywhere else len= is read as a byte
    // argument and refused.
    if (args.size() > 1 && !args[1].quoted && args[1].text.rfind("len=", 0) == 0) {
      length = static_cast<uint8_t>(NumberIn({args[1].text.substr(4), false}, 0, 255, "len"));
      first = 2;
    }
    Bytes params;
    AppendBytes(params, args, first);
    // An explicit len is written as given, whatever the number of parameters, so this limit
    // applies only to the computed length: 254 parameters and the code make 255.
    if (!length && params.size() > 254) throw Failure("an escape has at most 254 parameter bytes");
    Bytes e{kEscapeByte, length.value_or(static_cast<uint8_t>(params.size() + 1)), code};
    e.insert(e.end(), params.begin(), params.end());
    Push(e);
  }

  // ---- Block commands --------------------------------------------------------

  void Block(std::string_view body) {
    // Block commands write past the layout. The order still holds because the line end before this
    // line has closed any open paragraph and cut its record.
    const std::string_view name = CommandName(body);
    const std::string rest = Unbrace(CommandRest(body));
    if (name == "noformat") {
      if (!SplitArgs(rest).empty()) throw Failure("{noformat} takes no arguments");
    } else if (name == "page") {
      if (!SplitArgs(rest).empty()) throw Failure("{page} takes no arguments");
      // The escape arms the page break and drops the rest of its record; the
      // page-break byte ends a record of its own, so that a host may stop there.
      Put(Record{{kEscapeByte, 1, kEscArmPageBreak}, {}, kDefaultTrailer});
      Put(Record{{kPageBreakByte}, {}, kDefaultTrailer});
    } else if (name == "raw") {
      // These bytes enter the output without any record framing. Since Put is bypassed, the flush
      // test is repeated here.
      AppendBytes(out_, SplitArgs(rest), 0);
      if (out_.size() >= kOutputPiece) Flush();
    } else if (name == "format") {
      Format(rest);
    }
  }

  // {format CLAUSE; CLAUSE; ...}: the format escape and its sub-records, in order.
  void Format(std::string_view rest) {
    // The length byte stays 0 unless a len= clause sets it; it is not computed from the
    // sub-records.
    uint8_t length = 0;
    uint8_t unused[2] = {0, 0};
    Bytes sub;
    size_t start = 0;
    // The comparison includes the end so that an empty rest or a trailing semicolon gives one
    // empty clause, which is skipped. After the last clause start is one past the end, which stops
    // the loop.
    while (start <= rest.size()) {
      // The search does not look at quotes, so a semicolon always ends a clause; as an align
      // character it has to be given by its byte value.
      size_t end = rest.find(';', start);
      if (end == std::string_view::npos) end = rest.size();
      const std::vector<Arg> a = SplitArgs(rest.substr(start, end - start));
      start = end + 1;
      if (a.empty()) continue;
      const std::string &clause = a[0].text;
      // Writes the code, a count byte and then two bytes per column, high byte first: tabs 8 300
      // gives the count 2 followed by 0 8 1 44. The lowest column allowed is 0 for tabs and 1 for
      // margins.
      const auto columns = [&](uint8_t code, long low) {
        if (a.size() - 1 > 255) throw Failure(clause + " takes at most 255 columns");
        sub.push_back(code);
        sub.push_back(static_cast<uint8_t>(a.size() - 1));
        for (size_t i = 1; i < a.size(); ++i) {
          const long c = NumberIn(a[i], low, 65535, "a column");
          sub.push_back(static_cast<uint8_t>(c >> 8));
          sub.push_back(static_cast<uint8_t>(c));
        }
      };
      const auto single = [&](const char *what, long low, long high) {
        if (a.size() != 2) throw Failure(clause + " takes one value");
        return NumberIn(a[1], low, high, what);
      };
      if (clause.rfind("len=", 0) == 0 && a.size() == 1) {
        length = static_cast<uint8_t>(NumberIn({clause.substr(4), false}, 0, 255, "len"));
      } else if (clause == "unused") {
        if (a.size() != 3) throw Failure("unused takes the two bytes after the code");
        unused[0] = static_cast<uint8_t>(NumberIn(a[1], 0, 255, "a byte"));
        unused[1] = static_cast<uint8_t>(NumberIn(a[2], 0, 255, "a byte"));
      } else if (clause == "tabs") {
        columns(kSubTabTable, 0);
      } else if (clause == "margins") {
        columns(kSubColumnList, 1);
      } else if (clause == "spacing") {
        // Whole lines in their sub-record; with a half line more, in half-lines.
        if (a.size() != 2) throw Failure("spacing takes one value, in lines");
        std::string v = a[1].text;
        if (v.size() > 2 && v.substr(v.size() - 2) == ".5") {
          // 1.5 lines become 2 * 1 + 1 = 3 half-lines. The limit of 127 keeps the result in a
          // byte, as 127.5 gives 255. A bare .5 does not come here and is refused as a number; 0.5
          // gives 1.
          const long lines = NumberIn({v.substr(0, v.size() - 2), false}, 0, 127, "spacing");
          sub.insert(sub.end(), {kSubSpacingHalfLines, 0, 0, static_cast<uint8_t>(2 * lines + 1)});
        } else {
          sub.insert(sub.end(), {kSubSpacingLines, 0, 0,
                                 static_cast<uint8_t>(NumberIn(a[1], 0, 255, "spacing"))});
        }
      } else if (clause == "halflines") {
        sub.insert(sub.end(),
                   {kSubSpacingHalfLines, 0, 0, static_cast<uint8_t>(single("halflines", 0, 255))});
      } else if (clause == "align") {
        Bytes chars;
        for (size_t i = 1; i < a.size(); ++i) {
          // A quoted argument may hold several alignment characters, a bare one exactly one.
          if (a[i].quoted) {
            const Bytes b = Encode(a[i].text);
            chars.insert(chars.end(), b.begin(), b.end());
          } else {
            chars.push_back(CharacterArg(a[i]));
          }
        }
        if (chars.size() > 255) throw Failure("align takes at most 255 characters");
        sub.push_back(kSubAlignChars);
        sub.push_back(static_cast<uint8_t>(chars.size()));
        // Each character takes two bytes, a zero and itself, while the count before them is in
        // characters: two characters give the count 2 and four bytes.
        for (uint8_t c : chars) sub.insert(sub.end(), {0, c});
      } else if (clause == "sub") {
        if (a.size() < 2) throw Failure("sub takes a sub-code and its bytes");
        // Writes a sub-record by hand: no count is added, so a sub-code that needs one must have
        // it among the given bytes.
        sub.push_back(static_cast<uint8_t>(NumberIn(a[1], 0, 255, "the sub-code")));
        AppendBytes(sub, a, 2);
      } else {
        throw Failure("unknown format clause '" + clause + "'");
      }
    }
    Record record{{kEscapeByte, length, kEscFormat, unused[0], unused[1]}, {}, kDefaultTrailer};
    record.content.insert(record.content.end(), sub.begin(), sub.end());
    // The layout does not see this record, so its size has to be checked here. The five bytes in
    // front of the sub-records count towards the limit.
    if (record.content.size() > kMaxRecordContent) {
      throw Failure("the format record is longer than one record can be");
    }
    Put(record);
  }

  const Charset &charset_;
  DocumentOutput &output_;
  // Output bytes not yet flushed, shared by Put and {raw}.
  Bytes out_;
  int line_ = 0;
  bool formatGiven_ = false;
  // 0 while no line mixes block commands with content.
  int firstMixedLine_ = 0;
  std::vector<int> blockLines_;  // where each line with a block command starts, in order
  StreamingLayout layout_;
  bool inParagraph_ = false;
  std::optional<std::array<uint8_t, 2>> pendingHeader_, pendingTrailer_;
  bool nobreak_ = false;
};

// Collects the document in memory. Its Write does not refuse, so OutputFailed cannot arise from
// it.
class BytesOutput : public DocumentOutput {
 public:
  bool Write(const uint8_t *bytes, size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return true;
  }
  Bytes bytes_;
};

}  // namespace

// Reads the source twice, so it must be able to rewind. Pieces go out during the second pass: when
// an error is returned, the output may already hold the beginning of a document, and the caller
// has to discard it.
WriteStatus WriteDocument(SourceInput &source, const Charset &charset, DocumentOutput &output) {
  WriteStatus status;
  Writer writer(charset, output);
  std::string error;
  try {
    writer.Survey(source);
    if (!source.Rewind(error)) throw Failure(error);
    writer.Document(source);
  } catch (const Failure &f) {
    status.error = f.what();
    status.errorLine = writer.line();
  } catch (const OutputFailed &) {
    status.error = "the output could not be written";
    status.outputFailed = true;
  }
  return status;
}

WriteResult WriteDocument(std::string_view source, const Charset &charset) {
  MemorySource input(source);
  BytesOutput output;
  const WriteStatus status = WriteDocument(input, charset, output);
  WriteResult result;
  result.error = status.error;
  result.errorLine = status.errorLine;
  // On an error the bytes gathered so far are left behind, so the result holds either a whole
  // document or none.
  if (status.ok()) result.bytes = std::move(output.bytes_);
  return result;
}

}  // namespace wmtool::writer
