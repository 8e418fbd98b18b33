// The text and HTML sinks on small documents decoded by the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "convert/html_sink.h"
#include "convert/text_sink.h"
#if WORDMARC_HAVE_RENDER
#include "render/grid_lines.h"
#endif
#include "tool_harness.h"

namespace wmtool::testing {
namespace {

TEST(TextSink, ParagraphsTabsAndIndents) {
  const struct {
    const char *source;
    bool expand;
    const char *text;
  } cases[] = {
      {"one\n\ntwo", false, "one\n\ntwo\n"},
      {"a{tab}b", false, "a\tb\n"},
      // Plain stops at columns 4 and 10; past the last stop, every eighth column.
      {"{format tabs 4 10}\na{tab}b{tab}c{tab}d", true, "a   b     c     d\n"},
      // Stops aligned on '.': the point goes on the stop; without one, the text ends there.
      {"{format tabs 8 16; align . .}\n{dtab}3.25{dtab}12", true, "       3.25   12\n"},
      {"{format tabs 8 16; align . .}\n{dtab}1234.5{dtab}7.0", true, "    1234.5     7.0\n"},
      // Text too long for its aligned stop keeps one space before it.
      {"{format tabs 8; align .}\nabcdef{dtab}123.5", true, "abcdef 123.5\n"},
      // Past the last stop, a tab goes to the next eighth column.
      {"{format tabs 2; align .}\nabcdef{dtab}9.5", true, "abcdef  9.5\n"},
      // The indent in columns of 144 twips; it ends with its paragraph.
      {"{indent 3}x\ny", false, "   x\ny\n"},
      {"{format tabs 6}\n{indent 2}a{tab}b", true, "  a   b\n"},
      // An indent that arrives while the line holds only spaces takes their
      // place; a tab character is not a space.
      {"  {indent 3}x", false, "   x\n"},
      {"  {indent 3}x", true, "   x\n"},
      {"{tab}{indent 3}x", false, "\tx\n"},
      {"{tab}{indent 3}x", true, "   x\n"},
      // So does one before an aligned tab still waiting for its text.
      {"{format tabs 8; align .}\n   {dtab}{indent 1}x", true, "       x\n"},
      // A page break ends its line with a form feed: on a line of its own
      // as the writer lays it out, or behind the text it interrupts.
      {"a\n{page}\nb", false, "a\n\f\nb\n"},
      {"x{esc 11}{cut}{bytes 4}y", false, "x\f\ny\n"},
      {"H{sub 2}O and x{sup 2}, {num 42}", false, "H2O and x2, 42\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Text(c.source, c.expand), c.text) << c.source;
  }
}

// Columns count characters, whatever their UTF-8 takes: before a tab, in the
// text behind an aligned tab, and as the character a stop aligns on.
TEST(TextSink, ColumnsCountCharactersNotBytes) {
  const struct {
    const char *source;
    const char *charset;
    const char *text;
  } cases[] = {
      {"{format tabs 8 16; align . .}\n\xC3\xA9"
       "d\xC3\xA9{dtab}3.25{dtab}\xC3\xA9.5",
       "latin1",
       "\xC3\xA9"
       "d\xC3\xA9    3.25    \xC3\xA9.5\n"},
      {"{format tabs 6}\n\xC3\xA9{tab}x", "latin1", "\xC3\xA9     x\n"},
      // Byte 0xE9 is two bytes of UTF-8 in latin1 and cp437, 0xC4 three in cp437.
      {"{format tabs 10; align 233}\nab{dtab}xy\xC3\xA9z", "latin1", "ab      xy\xC3\xA9z\n"},
      {"{format tabs 10; align 233}\nab{dtab}xy\xC3\xA9z", "cp437", "ab      xy\xCE\x98z\n"},
      {"{format tabs 10; align 196}\na{dtab}b\xC3\x84"
       "c",
       "cp437",
       "a        b\xE2\x94\x80"
       "c\n"},
      // Without its character, the text ends on the stop: counted in characters.
      {"{format tabs 10; align .}\na{dtab}\xC3\xA9\xC3\xA9", "latin1",
       "a       \xC3\xA9\xC3\xA9\n"},
      // A byte the set makes a space is a space: the indent takes its place.
      {"{bytes 0xA0}{indent 3}x", "strip-high-bit", "   x\n"},
      {"{bytes 0xA0}{indent 3}x", "latin1", "\xC2\xA0x\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Text(c.source, true, c.charset), c.text) << c.source << " " << c.charset;
  }
}

TEST(TextSink, CharacterSetsAndDroppedCharacters) {
  // Bytes 0xC9 and 0xE9, a control byte 1, a character 127 and a byte 0x85.
  const std::string source = "{bytes 0xC9 1 0x7F 0x41 0xE9 0x85}";
  EXPECT_EQ(Text(source, false, "latin1"),
            "\xC3\x89"
            "A\xC3\xA9\n");
  EXPECT_EQ(Text(source, false, "strip-high-bit"), "IAi\n");
  EXPECT_EQ(Text("{bytes 0x82}", false, "cp437"), "\xC3\xA9\n");
}

TEST(TextSink, LongParagraphsComeOutWhole) {
  // Many of the driver's runs of characters, and two-byte characters at
  // their ends.
  std::string words;
  for (int i = 0; words.size() < 9000; ++i) words += "w\xC3\xA9rd" + std::to_string(i) + " ";
  for (bool expand : {false, true}) {
    EXPECT_TRUE(Text(words + "\n" + words, expand) == words + "\n" + words + "\n") << expand;
  }
}

TEST(TextSink, TablesLongerThanAnOutputPieceComeOutWhole) {
  // Lines are made in the output, which is handed over between them.
  std::string source = "{format tabs 4 10}\n", text;
  for (int i = 0; text.size() < 3 * wmhost::OutputBuffer::kPieceBytes; ++i) {
    const std::string n = std::to_string(i % 1000);
    source += "\xC3\xA9{tab}" + n + "{tab}" + n + ".5\n";
    text += "\xC3\xA9   " + n + std::string(6 - n.size(), ' ') + n + ".5\n";
  }
  EXPECT_TRUE(Text(source, true) == text);
}

TEST(TextSink, NeverPrintsTheEndOfInputCharacter) {
  // A literal-character escape cut off by the end of the file: the module
  // emits 0xFFFF for the missing byte.
  std::vector<uint8_t> bytes = Write("x");
  bytes.insert(bytes.end(), {0, 9, 'y', 27, 2, 16});
  std::string events;
  {
    struct Tap : wmhost::TextSink {
      explicit Tap(wmhost::ByteOutput &out) : TextSink({}, out) {}
      std::string *log;
      void Characters(const int32_t *chars, size_t count) override {
        for (size_t i = 0; i < count; ++i) *log += std::to_string(chars[i]) + " ";
        TextSink::Characters(chars, count);
      }
    };
    StringOutput out;
    Tap tap(out);
    tap.log = &events;
    DecodeBytes(bytes, tap);
    EXPECT_EQ(out.text, "x\ny\n");
  }
  EXPECT_NE(events.find("65535"), std::string::npos) << events;
}

#if WORDMARC_HAVE_RENDER
std::vector<wmhost::GridParagraph> Grid(const std::string &source, const char *charset = "latin1") {
  std::vector<wmhost::GridParagraph> lines;
  wmhost::GridLines sink(*Charset::Named(charset),
                         [&](const wmhost::GridParagraph &p) { lines.push_back(p); });
  const SessionResult r = Decode(source, sink);
  EXPECT_TRUE(r.ok()) << r.error;
  return lines;
}

// The renderer lays its lines out with the text output's columns.
TEST(GridLines, HaveTheColumnsOfTheExpandedText) {
  const struct {
    const char *source;
    const char *charset;
  } cases[] = {
      {"{format tabs 4 10}\na{tab}b{tab}c{tab}d", "latin1"},
      {"{format tabs 8 16; align . .}\n\xC3\xA9"
       "d{dtab}1234.5{dtab}7.0",
       "latin1"},
      {"{format tabs 10; align 196}\na{dtab}b\xC3\x84"
       "c",
       "cp437"},
      {"{format tabs 8; align .}\n   {dtab}{indent 1}x", "latin1"},
      {"{bytes 0xA0}{indent 3}x", "strip-high-bit"},
      {"{format tabs 6}\n{indent 2}a{tab}b{indent 4}c{tab}d", "latin1"},
  };
  for (const auto &c : cases) {
    std::string cells;
    for (const wmhost::GridParagraph &p : Grid(c.source, c.charset)) {
      wmhost::AppendUtf8(cells, p.cells);
      cells += '\n';
    }
    EXPECT_EQ(cells, Text(c.source, true, c.charset)) << c.source << " " << c.charset;
  }
}

TEST(GridLines, FillersAndIndentChangesFollowTheCells) {
  // The indent set behind "ab" hangs what wraps after it; the tab's fillers
  // that come after push its place along with the cells.
  auto lines = Grid("{format tabs 6}\nab{indent 2}{tab}{flag 0x20 c}");
  ASSERT_EQ(lines.size(), 1u);
  const wmhost::GridParagraph &line = lines[0];
  EXPECT_TRUE(line.cells == U"ab    c");
  ASSERT_EQ(line.looks.size(), line.cells.size());
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(line.looks[i], wmhost::kCellFiller) << i;
  EXPECT_EQ(line.looks[0], 0);
  EXPECT_NE(line.looks[6] & wmhost::kCellUnderline, 0);
  ASSERT_EQ(line.indentChanges.size(), 1u);
  EXPECT_EQ(line.indentChanges[0].cell, 6u);
  EXPECT_EQ(line.indentChanges[0].columns, 2);
  EXPECT_EQ(line.firstIndent, 0);
  // An indent on a line of spaces replaces them and is the line's own.
  lines = Grid("  {indent 4}x");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].cells == U"    x");
  EXPECT_EQ(lines[0].firstIndent, 4);
  EXPECT_TRUE(lines[0].indentChanges.empty());
  EXPECT_EQ(lines[0].looks, (std::vector<uint8_t>{wmhost::kCellFiller, wmhost::kCellFiller,
                                                  wmhost::kCellFiller, wmhost::kCellFiller, 0}));
}
#endif

// The max-width of the last page Html made, "64ch"; empty without the block.
std::string lastWidth;

std::string Html(const std::string &source, const char *charset = "latin1") {
  StringOutput out;
  wmhost::HtmlSink sink(wmhost::HtmlOptions{"t <&>", Charset::Named(charset)}, out);
  const SessionResult r = Decode(source, sink);
  EXPECT_TRUE(r.ok()) << r.error;
  const std::string &page = out.text;
  // Only the body: the head is the same for every page.
  const size_t start = page.find("<body>\n");
  const size_t end = page.find("</body>");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  std::string body = page.substr(start + 7, end - start - 7);
  // Within the block as wide as the document's line, 64 columns unless
  // its margins say otherwise.
  const std::string open = "<div class=\"wm-page\" style=\"max-width: ";
  if (body.rfind(open, 0) == 0 && body.size() >= 7 &&
      body.compare(body.size() - 7, 7, "</div>\n") == 0) {
    const size_t inner = body.find(">\n") + 2;
    lastWidth = body.substr(open.size(), inner - 2 - open.size() - 1);
    return body.substr(inner, body.size() - 7 - inner);
  }
  lastWidth.clear();
  return body;
}

TEST(HtmlSink, ParagraphsAttributesAndStyle) {
  const struct {
    const char *source;
    const char *body;
  } cases[] = {
      {"one\n\ntwo", "<p>one</p>\n<p><br></p>\n<p>two</p>\n"},
      {"a < b & \"c\" > d", "<p>a &lt; b &amp; &quot;c&quot; &gt; d</p>\n"},
      {"x{sup 2}y{sub 3}", "<p>x<sup>2</sup>y<sub>3</sub></p>\n"},
      {"{on}it{off} {framed F} {flag 0x40 B}x{flag 0x20 U}",
       "<p><span class=\"wm-a4\">it</span> <span class=\"wm-a12\">F</span> "
       "<span class=\"wm-a2\">B</span>x<span class=\"wm-a3\">U</span></p>\n"},
      // The one-character attributes stay open until the next plain character.
      {"{flag 0x40 B}{flag 0x20 U}",
       "<p><span class=\"wm-a2\">B</span><span class=\"wm-a2 wm-a3\">U</span></p>\n"},
      {"{on}{sup a}{off}", "<p><sup><span class=\"wm-a4\">a</span></sup></p>\n"},
      {"{region}r{br}s", "<p><span class=\"wm-region\">r</span>s</p>\n"},
      {"{indent 5}x\ny", "<p style=\"margin-left: 36pt;\">x</p>\n<p>y</p>\n"},
      {"{format spacing 2}\nx", "<p style=\"line-height: 24pt;\">x</p>\n"},
      {"a{tab}b", "<p>a\tb</p>\n"},
      {"{on}a{tab}b{off}", "<p><span class=\"wm-a4\">a\tb</span></p>\n"},
      // A tab to a stop of the document's tab set: the text on its columns.
      {"{format tabs 10}\na{tab}b",
       "<p><span class=\"wm-tab-box\" style=\"width:10ch\">a\t</span>b</p>\n"},
      {"{format tabs 10}\n{on}a{tab}b{off}",
       "<p><span class=\"wm-tab-box\" style=\"width:10ch\"><span class=\"wm-a4\">a</span>\t</span>"
       "<span class=\"wm-a4\">b</span></p>\n"},
      {"{format tabs 10}\nno tab", "<p>no tab</p>\n"},
      {"a\n{page}\nb", "<p>a</p>\n<hr class=\"wm-page-break\">\n<p>b</p>\n"},
      {"\xC3\xA9", "<p>\xC3\xA9</p>\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Html(c.source), c.body) << c.source;
    EXPECT_EQ(lastWidth, "64ch") << c.source;
  }
}

TEST(HtmlSink, TheLineIsAsWideAsTheDocumentsMargins) {
  EXPECT_EQ(Html("{format margins 11 51}\nx"), "<p>x</p>\n");
  EXPECT_EQ(lastWidth, "40ch");
  // A tab layout wider than the line wraps as text does, its tab a tab character.
  const std::string sentence(50, 'x');
  EXPECT_EQ(Html("{format tabs 30; margins 1 41}\n" + sentence + "{tab}1"),
            "<p>" + sentence + "\t1</p>\n");
  EXPECT_EQ(Html("{format tabs 30; margins 1 41}\nab{tab}1"),
            "<p><span class=\"wm-tab-box\" style=\"width:30ch\">ab\t</span>1</p>\n");
  // No line at all (the right margin left of the left one): the default.
  Html("{format margins 20 10}\nx");
  EXPECT_EQ(lastWidth, "64ch");
}

TEST(HtmlSink, EscapesWhatTheCharacterSetMakesOfAByte) {
  // Without bit 7, these bytes are & < > and ".
  EXPECT_EQ(Html("{bytes 0xA6 0xBC 0xBE 0xA2}", "strip-high-bit"), "<p>&amp;&lt;&gt;&quot;</p>\n");
  EXPECT_EQ(Html("{bytes 0xA6 0xBC 0xBE 0xA2}"), "<p>\xC2\xA6\xC2\xBC\xC2\xBE\xC2\xA2</p>\n");
}

TEST(HtmlSink, LongParagraphsComeOutWhole) {
  std::string words;
  for (int i = 0; words.size() < 9000; ++i) words += "w\xC3\xA9<" + std::to_string(i) + " ";
  std::string escaped;
  for (char c : words) escaped += c == '<' ? std::string("&lt;") : std::string(1, c);
  EXPECT_TRUE(Html(words) == "<p>" + escaped + "</p>\n");
}

TEST(Charset, ReadyUtf8IsTheUtf8OfTheDecodedCharacter) {
  for (size_t i = 0; Charset::NameAt(i) != nullptr; ++i) {
    const Charset &set = *Charset::Named(Charset::NameAt(i));
    std::vector<int32_t> chars;
    std::string expected;
    for (int32_t b = 0; b < 256; ++b) {
      std::string utf8;
      if (set.Decode(static_cast<uint32_t>(b)) != 0) {
        wmhost::AppendUtf8(utf8, set.Decode(static_cast<uint32_t>(b)));
      }
      const wmhost::Utf8Char &ready = set.Utf8Table()[b];
      EXPECT_EQ(std::string(ready.bytes, ready.length), utf8) << set.name() << " " << b;
      chars.push_back(b);
      expected += utf8;
      // Past the bytes, nothing has a printable form.
      chars.push_back(b % 3 == 0 ? SO_CHAR_PAST_END : b % 3 == 1 ? 256 + b : -b - 1);
    }
    std::string appended = "ab";
    wmhost::AppendReady(appended, set.Utf8Table(), chars.data(), chars.size());
    EXPECT_TRUE(appended == "ab" + expected) << set.name();
  }
}

TEST(HtmlSink, ALongParagraphKeepsItsLayoutForAWhileAndItsWords) {
  // A paragraph is held for its layout up to kMaxHeldCharacters; the rest
  // goes out as it comes, its tabs as tab characters.  So long a piece is
  // wider than any line, so it wraps as text, without boxes.
  std::string source = "{format tabs 10}\n";
  std::string line;
  int tabs = 0;
  while (line.size() < 2 * wmhost::HtmlSink::kMaxHeldCharacters) {
    line += "cell " + std::to_string(tabs) + "{tab}";
    ++tabs;
  }
  source += line + "\nafter\n";
  const std::string body = Html(source);
  size_t boxes = 0;
  for (size_t at = 0; (at = body.find("wm-tab-box", at)) != std::string::npos; ++at) ++boxes;
  EXPECT_EQ(boxes, 0u);
  std::string words;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '<') {
      i = body.find('>', i);
      words.push_back(' ');
    } else {
      words.push_back(body[i]);
    }
  }
  std::istringstream page(words), text(Text(source));
  EXPECT_TRUE(std::vector<std::string>(std::istream_iterator<std::string>(page), {}) ==
              std::vector<std::string>(std::istream_iterator<std::string>(text), {}));
}

TEST(Charset, BlocksOfPlainBytesDecodeAndEncodeAsEachCharacterAlone) {
  // Runs of plain ASCII longer than the blocks taken at once, each with one
  // other character (past the plain bytes, none, high, past 255) put in
  // every place.
  for (size_t i = 0; Charset::NameAt(i) != nullptr; ++i) {
    const Charset &set = *Charset::Named(Charset::NameAt(i));
    for (int32_t other : {0x1F, 0x20, 0x7E, 0x7F, 0xE9, 0xFF, SO_CHAR_PAST_END}) {
      for (size_t at = 0; at < 40; at += 3) {
        std::vector<int32_t> chars(40);
        for (size_t k = 0; k < chars.size(); ++k) chars[k] = 'a' + static_cast<int32_t>(k % 26);
        chars[at] = other;
        std::u32string expected;
        std::string utf8;
        for (int32_t c : chars) {
          const char32_t decoded = set.Decode(static_cast<uint32_t>(c));
          if (decoded == 0) continue;
          expected.push_back(decoded);
          wmhost::AppendUtf8(utf8, decoded);
        }
        std::u32string decoded(chars.size(), U'-');
        decoded.resize(wmhost::DecodeInto(set, chars.data(), chars.size(), decoded.data()));
        EXPECT_TRUE(decoded == expected) << set.name() << " " << other << " at " << at;
        std::string encoded;
        wmhost::AppendUtf8(encoded, decoded);
        EXPECT_EQ(encoded, utf8) << set.name() << " " << other << " at " << at;
      }
    }
  }
}

TEST(HtmlSink, StandalonePageWithEscapedTitle) {
  StringOutput out;
  // UTF-8 stays as it is; control characters, which HTML forbids, and
  // malformed sequences are dropped.
  wmhost::HtmlOptions options{"t <&> caf\xC3\xA9\x01\xFF", &Charset::Latin1()};
  wmhost::HtmlSink sink(options, out);
  Decode("x", sink);
  const std::string &page = out.text;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>t &lt;&amp;&gt; caf\xC3\xA9</title>"), std::string::npos);
  EXPECT_NE(page.find(wmhost::HtmlStylesheet()), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

}  // namespace
}  // namespace wmtool::testing
