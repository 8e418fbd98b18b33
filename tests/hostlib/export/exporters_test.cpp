// The ODT and DOCX exporters fed sink calls as the driver makes them: the
// containers, the XML in them, and what each carries over from the module.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "common/output_buffer.h"
#include "export/docx_exporter.h"
#include "export/odt_exporter.h"
#include "export_test_support.h"

namespace wmhost {
namespace {

using testing::DocxParagraphText;
using testing::OdtParagraphText;
using testing::ReadZip;
using testing::Xml;
using testing::ZipPart;

using Feed = std::function<void(Sink &)>;

// The latin1 character set, the title "doc" and the version "9.9".
ExportOptions TestOptions() {
  // Built afresh on every call because the exporters take their options by value and move them
  // away; a test changes a field on its own copy without touching the others.
  ExportOptions options;
  options.decode = [](uint32_t byte) { return Charset::Latin1().Decode(byte); };
  options.title = "doc";
  options.version = "9.9";
  return options;
}

// Sink calls, as the driver makes them.
void Chars(Sink &sink, std::string_view bytes) {
  std::vector<int32_t> chars;
  // The cast keeps bytes from 0x80 up positive where char is signed: \xE9 must arrive as 233, not
  // as -23, which would be a negative code like the -1 that Text.EscapedAndControlsDropped expects
  // to vanish.
  for (char c : bytes) chars.push_back(static_cast<uint8_t>(c));
  sink.Characters(chars.data(), chars.size());
}
// Passes one raw code, including values no byte can hold, such as -1 or 256. The pointer is to the
// parameter itself, so it is valid just for the length of the call.
void Char(Sink &sink, int32_t c) { sink.Characters(&c, 1); }
void Tab(Sink &sink) { sink.Special(SO_SPECIAL_TAB); }
void Paragraph(Sink &sink) {
  sink.Break(SO_BREAK_PARAGRAPH, 0, SO_BREAK_GO_ON, BreakKind::kParagraph);
}
// Differs from Paragraph in the kind alone; the other three arguments are equal, so it is the
// BreakKind that tells an exporter to start a new page.
void PageBreak(Sink &sink) { sink.Break(SO_BREAK_PARAGRAPH, 0, SO_BREAK_GO_ON, BreakKind::kPage); }
void Attribute(Sink &sink, int32_t code, bool open) {
  // The attribute's code comes first and open or close second, unlike Region below, which has no
  // code and puts its begin or end in the first value.
  sink.Property(SO_PROPERTY_ATTRIBUTE, code, open ? SO_ATTRIBUTE_OPEN : SO_ATTRIBUTE_CLOSE, 0);
}
void Region(Sink &sink, bool begin) {
  sink.Property(SO_PROPERTY_REGION, begin ? SO_REGION_BEGIN : SO_REGION_END, 0, 0);
}
void Indent(Sink &sink, int32_t twips) { sink.Property(SO_PROPERTY_INDENT, twips, 0, 0); }
void LineSpacing(Sink &sink, int32_t twips) { sink.Spacing(SO_SPACING_TWIPS, twips, 0, 0); }
void TabSet(Sink &sink, const std::vector<TabStopRecord> &stops) {
  // A set is sent as a bracket: begin, one TabStop call for each record in the order given, end.
  // The order need not be by position, and TabStops.PositionsAlignmentAndLeaders relies on that.
  sink.Property(SO_PROPERTY_TAB_SET_BEGIN, 0, 0, 0);
  for (const TabStopRecord &stop : stops) sink.TabStop(stop);
  sink.Property(SO_PROPERTY_TAB_SET_END, 0, 0, 0);
}
// The fields are the kind, the character to align on, the leader and the position in twips; a
// space as leader means none. The tests count 144 twips to a column, so 1440 is column 10.
TabStopRecord Plain(int32_t twips) { return {SO_TAB_PLAIN, 0, ' ', twips}; }
TabStopRecord Aligned(int32_t twips, int32_t c) { return {SO_TAB_ALIGNED, c, ' ', twips}; }

// Runs a whole export in the order an exporter expects: open, the feed, the end-of-document break,
// Finish. Since that last break is sent here, a feed may stop in the middle of a paragraph and its
// text still comes out. The output is declared before the exporter that writes to it, so it
// outlives it.
template <class Exporter>
std::string Export(const Feed &feed, ExportOptions options = TestOptions()) {
  StringOutput output;
  Exporter exporter(output, std::move(options));
  exporter.StreamOpened(WM_OK);
  feed(exporter);
  exporter.Break(SO_BREAK_END_OF_DOCUMENT, 0, SO_BREAK_STOP, BreakKind::kEndOfDocument);
  exporter.Finish();
  // A failure is recorded but does not stop the run; the text is returned as it stands, and
  // reading it back may then report further failures.
  EXPECT_FALSE(exporter.failed()) << exporter.failure();
  return output.text;
}

// The body of each format, parsed.
struct Odt {
  explicit Odt(const Feed &feed, ExportOptions options = TestOptions())
      : archive(Export<OdtExporter>(feed, std::move(options))),
        content(ZipPart(archive, "content.xml")) {}
  // Takes the direct children of office:text in document order, so index 0 here is paragraph 1 for
  // ParagraphStyle.
  std::vector<std::string> Paragraphs() const {
    std::vector<std::string> texts;
    for (xmlNodePtr p : content.Nodes("//office:text/text:p")) texts.push_back(OdtParagraphText(p));
    return texts;
  }
  // The automatic style of paragraph n (from 1).
  std::string ParagraphStyle(int n) const {
    // Returns an XPath expression, not a name, so callers can append steps to it. It follows the
    // paragraph's style name to the style:style of that name in content.xml; when none is declared
    // there it selects nothing, and Count gives 0 rather than an error.
    return "//style:style[@style:name=string((//office:text/text:p)[" + std::to_string(n) +
           "]/@text:style-name)]";
  }
  // Must stay declared before content: members are initialized in declaration order, and content
  // is parsed out of the archive.
  std::string archive;
  Xml content;
};

struct Docx {
  explicit Docx(const Feed &feed, ExportOptions options = TestOptions())
      : archive(Export<DocxExporter>(feed, std::move(options))),
        document(ZipPart(archive, "word/document.xml")) {}
  std::vector<std::string> Paragraphs() const {
    std::vector<std::string> texts;
    for (xmlNodePtr p : document.Nodes("//w:body/w:p")) texts.push_back(DocxParagraphText(p));
    return texts;
  }
  // Declared before document for the same reason as in Odt: the document is read from it during
  // construction.
  std::string archive;
  Xml document;
};

// A small document that touches most paths at once: tabs with a leaderless aligned stop, an
// attribute, characters XML must escape, a page break that ends a paragraph, and an indent. It
// leaves the last paragraph open for Export to end.
const Feed kSampleFeed = [](Sink &s) {
  TabSet(s, {Plain(1440), Aligned(4320, '.')});
  Chars(s, "Item");
  Tab(s);
  Chars(s, "12.50");
  Paragraph(s);
  Attribute(s, SO_ATTRIBUTE_ITALIC, true);
  Chars(s, "it & <more>");
  Attribute(s, SO_ATTRIBUTE_ITALIC, false);
  PageBreak(s);
  Indent(s, 576);
  Chars(s, "after");
};

TEST(OdtContainer, MimetypeFirstStoredThenWellFormedParts) {
  const std::string archive = Export<OdtExporter>(kSampleFeed);
  // A reader finds the type at a fixed place: the first local header's data.
  ASSERT_GT(archive.size(), 38u + 39u);
  // A zip local header has 30 fixed bytes and then the name, so the 8 letters of "mimetype" start
  // at 30 and the data at 38. That holds when the header has no extra field, and the 39 characters
  // of the type are readable there because the entry is not compressed.
  EXPECT_EQ(archive.substr(30, 8), "mimetype");
  EXPECT_EQ(archive.substr(38, 39), "application/vnd.oasis.opendocument.text");
  const std::vector<testing::ZipEntry> entries = ReadZip(archive);
  std::vector<std::string> names;
  for (const auto &entry : entries) names.push_back(entry.name);
  // Compared as an ordered list, so an added, missing or moved part fails as well as a renamed
  // one.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "content.xml", "styles.xml", "meta.xml",
                                             "META-INF/manifest.xml"}));
  // Stops the test here when the archive is empty, since entries[0] is read next.
  ASSERT_FALSE(entries.empty());
  // Method 0 is stored and method 8, expected of all the others below, is deflated.
  EXPECT_EQ(entries[0].method, 0);
  for (size_t i = 1; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].method, 8) << entries[i].name;
    EXPECT_TRUE(Xml(entries[i].data).ok()) << entries[i].name;
  }
  const Xml manifest(ZipPart(archive, "META-INF/manifest.xml"));
  EXPECT_EQ(manifest.Count("//manifest:file-entry[@manifest:full-path='content.xml']"), 1u);
}

TEST(DocxContainer, PartsWellFormedAndRelated) {
  const std::string archive = Export<DocxExporter>(kSampleFeed);
  std::vector<std::string> names;
  for (const auto &entry : ReadZip(archive)) {
    names.push_back(entry.name);
    EXPECT_TRUE(Xml(entry.data).ok()) << entry.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "[Content_Types].xml", "_rels/.rels", "word/document.xml",
                       "word/_rels/document.xml.rels", "word/styles.xml", "word/settings.xml",
                       "word/fontTable.xml", "docProps/core.xml", "docProps/app.xml"}));
  // The face named as monospaced, for a reader that has not got it.
  const Xml fonts(ZipPart(archive, "word/fontTable.xml"));
  EXPECT_EQ(fonts.Value("//w:font/@w:name"), "Liberation Mono");
  EXPECT_EQ(fonts.Value("//w:font/w:pitch/@w:val"), "fixed");
  // Every part the relationships name is in the archive.
  for (const char *rels : {"_rels/.rels", "word/_rels/document.xml.rels"}) {
    // Relationship targets are relative to the folder of the part they belong to: those of the
    // package to the root, those of word/document.xml to word/. A target "styles.xml" in the
    // second file thus has to match the entry "word/styles.xml".
    const std::string base = std::string(rels) == "_rels/.rels" ? "" : "word/";
    for (const std::string &target : Xml(ZipPart(archive, rels)).Values("//@Target")) {
      EXPECT_NE(std::find(names.begin(), names.end(), base + target), names.end()) << target;
    }
  }
}

TEST(Containers, SameDocumentSameBytesWithFixedTimes) {
  // Both exports are called through function pointers, which carry no default arguments, so the
  // options have to be passed explicitly.
  for (const auto &make : {Export<OdtExporter>, Export<DocxExporter>}) {
    const std::string first = make(kSampleFeed, TestOptions());
    // A second run must give the same bytes, which rules out the current time or anything random
    // in any part.
    EXPECT_EQ(first, make(kSampleFeed, TestOptions()));
    // Every local header (signature PK\3\4) carries 1980-01-01 00:00.
    int headers = 0;
    // Finds headers by searching for their signature, not by walking the directory. The central
    // directory uses another signature, PK\1\2, so its records are not counted.
    for (size_t at = first.find("PK\3\4"); at != std::string::npos;
         at = first.find("PK\3\4", at + 4)) {
      ASSERT_LT(at + 14, first.size());
      // The time is at offset 10 and the date at 12, two bytes each, low byte first. A date packs
      // years since 1980, month and day as year * 512 + month * 32 + day, so 1980-01-01 is 32 + 1
      // = 0x21. The length 4 is given because the literal holds zero bytes.
      EXPECT_EQ(first.substr(at + 10, 4), std::string("\0\0\x21\0", 4)) << "at " << at;
      ++headers;
    }
    // Ties the search to the directory: a header missed, or a signature that turned up by chance
    // inside compressed data, makes the two counts differ.
    EXPECT_EQ(static_cast<size_t>(headers), ReadZip(first).size());
  }
}

TEST(Metadata, TitleAndProducer) {
  ExportOptions options = TestOptions();
  // The title is taken as UTF-8 and does not pass through options.decode: latin1 would have turned
  // \xFF into ÿ and split the two bytes of é into two characters.
  options.title = "Q1 <figures> & \"notes\" \xC3\xA9\xFF.wm";  // a stray byte is dropped
  options.version = "1.2.3";
  const std::string title = "Q1 <figures> & \"notes\" \xC3\xA9.wm";
  const Odt odt(kSampleFeed, options);
  const Xml meta(ZipPart(odt.archive, "meta.xml"));
  EXPECT_EQ(meta.Value("//dc:title"), title);
  EXPECT_EQ(meta.Value("//meta:generator"), "wordmarc/1.2.3");
  const Docx docx(kSampleFeed, options);
  EXPECT_EQ(Xml(ZipPart(docx.archive, "docProps/core.xml")).Value("//dc:title"), title);
  EXPECT_EQ(Xml(ZipPart(docx.archive, "docProps/app.xml")).Value("//ep:Application"),
            "wordmarc/1.2.3");
}

TEST(Text, EscapedAndControlsDropped) {
  const Feed feed = [](Sink &s) {
    Chars(s, "a<b>&\"c'");
    // Tab, line feed and carriage return (9, 10, 13) are legal in XML but are dropped here too,
    // since tabs and breaks reach the sink through Special and Break. The last three codes lie
    // outside the byte range and must not reach the character set as if they were bytes.
    for (int32_t c :
         {0, 1, 8, 9, 10, 12, 13, 27, 31, 0x7F, 0x85, 0x9F, SO_CHAR_PAST_END, -1, 256}) {
      Char(s, c);
    }
    Chars(s, "\xE9\xA0\xFF");  // é, no-break space, ÿ
    Paragraph(s);
  };
  // The expected text is UTF-8: E9 becomes C3 A9, A0 becomes C2 A0 and FF becomes C3 BF. The
  // no-break space has to stay what it is and not turn into a plain space.
  const std::string expected = "a<b>&\"c'\xC3\xA9\xC2\xA0\xC3\xBF";
  EXPECT_EQ(Odt(feed).Paragraphs(), std::vector<std::string>{expected});
  EXPECT_EQ(Docx(feed).Paragraphs(), std::vector<std::string>{expected});
}

TEST(Text, CharacterSetAsGiven) {
  ExportOptions options = TestOptions();
  // cp437: 0x9C is the pound sign, 0xE1 sharp s.
  options.decode = [](uint32_t byte) { return Charset::Named("cp437")->Decode(byte); };
  const Feed feed = [](Sink &s) {
    // The literal is split after each hex escape because an escape takes in every hex digit that
    // follows: "\x9C" would swallow the 5 and "\xE1" the e.
    Chars(s,
          "\x9C"
          "5 Stra\xE1"
          "e");
  };
  const std::string expected =
      "\xC2\xA3"
      "5 Stra\xC3\x9F"
      "e";
  EXPECT_EQ(Odt(feed, options).Paragraphs(), std::vector<std::string>{expected});
  EXPECT_EQ(Docx(feed, options).Paragraphs(), std::vector<std::string>{expected});
  // Without a character set: ASCII only.
  options.decode = nullptr;
  // The two bytes above 0x7F are dropped, not replaced, so "Stra" and "e" close up.
  EXPECT_EQ(Odt(feed, options).Paragraphs(), std::vector<std::string>{"5 Strae"});
}

TEST(Text, SpacesKeptInOdt) {
  // OpenDocument collapses spaces written as such; every space must survive.
  const Feed feed = [](Sink &s) {
    // The feed puts spaces where collapsing would bite: at the start of a paragraph, doubled
    // between words, before and after a tab, on both sides of a change of look, and as a
    // paragraph's whole text.
    Chars(s, "  two  spaces ");
    Tab(s);
    Chars(s, " x");
    Attribute(s, SO_ATTRIBUTE_ITALIC, true);
    Chars(s, " y   ");
    Attribute(s, SO_ATTRIBUTE_ITALIC, false);
    // This space follows three that were in italics. It belongs to another run but still continues
    // their row, so the expected text has four spaces after the y.
    Chars(s, " ");
    Paragraph(s);
    Chars(s, " ");
  };
  const std::vector<std::string> expected = {"  two  spaces \t x y    ", " "};
  const Odt odt(feed);
  EXPECT_EQ(odt.Paragraphs(), expected);
  // No text node holds a space that a reader would collapse.
  for (const std::string &text : odt.content.Values("//text:p//text()")) {
    // Both checks look at raw text nodes, where <text:s> leaves no characters. A space that opens
    // a node must therefore have been written as an element, even a single one such as that before
    // the y.
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
    EXPECT_NE(text.front(), ' ') << text;
  }
  EXPECT_EQ(Docx(feed).Paragraphs(), expected);
}

// Which looks each attribute gives, in each format.
struct AttributeCase {
  int32_t code;  // 0: a region
  // A predicate that must hold on the style:text-properties of the style the text uses.
  const char *odtProperty;
  // A path below w:rPr that must select something. Where it starts a predicate with ".." it
  // reaches siblings, so the size and the spacing are checked in the same run as the position.
  const char *docxProperty;
};
// DOCX has its own units: w:sz counts half points, so 7pt is 14, and w:spacing twentieths of a
// point, so 3pt is 60. A monospaced face 0.6 em wide takes 4.2pt at 7pt, and 3pt more make 7.2pt,
// the 144 twips of a column, so small text keeps to the grid.
const AttributeCase kAttributeCases[] = {
    {SO_ATTRIBUTE_BOLD, "@fo:font-weight='bold'", "w:b"},
    {SO_ATTRIBUTE_UNDERLINE, "@style:text-underline-style='solid'", "w:u[@w:val='single']"},
    {SO_ATTRIBUTE_ITALIC, "@fo:font-style='italic'", "w:i"},
    {SO_ATTRIBUTE_OUTLINED, "@style:text-outline='true'", "w:outline"},
    // Raised and lowered: a 7-point face widened by 3 points to a column.
    {SO_ATTRIBUTE_RAISED,
     "starts-with(@style:text-position,'33%') and @fo:font-size='7pt' and "
     "@fo:letter-spacing='3pt'",
     "w:position[@w:val > 0][../w:sz/@w:val='14'][../w:spacing/@w:val='60']"},
    {SO_ATTRIBUTE_LOWERED,
     "starts-with(@style:text-position,'-20%') and @fo:font-size='7pt' and "
     "@fo:letter-spacing='3pt'",
     "w:position[@w:val < 0][../w:sz/@w:val='14'][../w:spacing/@w:val='60']"},
    {0, "@fo:background-color='#D9D9D9'", "w:shd[@w:fill='D9D9D9']"},
};

TEST(Runs, EachAttributeItsLookOnExactlyItsText) {
  for (const AttributeCase &c : kAttributeCases) {
    SCOPED_TRACE(c.code);
    const Feed feed = [&c](Sink &s) {
      Chars(s, "a");
      // The text is "a", "bc", "d" with the look on the middle part, so a look that starts late or
      // ends late changes the strings compared below. Code 0 takes the region calls in place of an
      // attribute.
      c.code != 0 ? Attribute(s, c.code, true) : Region(s, true);
      Chars(s, "bc");
      c.code != 0 ? Attribute(s, c.code, false) : Region(s, false);
      Chars(s, "d");
    };
    const Odt odt(feed);
    EXPECT_EQ(odt.content.Values("//text:p/text:span"), std::vector<std::string>{"bc"});
    // The plain text must stand directly in the paragraph, without a span of its own.
    EXPECT_EQ(odt.content.Values("//text:p/text()"), (std::vector<std::string>{"a", "d"}));
    // Goes from the span to its style by name, so the look has to be on the style in use and not
    // just somewhere among the declared ones.
    EXPECT_EQ(odt.content.Count("//style:style[@style:name=string(//text:span/@text:style-name)]"
                                "/style:text-properties[" +
                                std::string(c.odtProperty) + "]"),
              1u);
    const Docx docx(feed);
    EXPECT_EQ(docx.document.Values("//w:r[w:rPr/" + std::string(c.docxProperty) + "]"),
              std::vector<std::string>{"bc"});
    // Plain runs carry no w:rPr at all, not an empty one.
    EXPECT_EQ(docx.document.Values("//w:r[not(w:rPr)]"), (std::vector<std::string>{"a", "d"}));
  }
}

TEST(Runs, ReopenedAttributeContinuesTheRun) {
  // A chunk start re-opens what is open; an empty open and close leaves nothing.
  const Feed feed = [](Sink &s) {
    Attribute(s, SO_ATTRIBUTE_ITALIC, true);
    Chars(s, "one");
    // Opening what is already open must not nest or split the run: no second close follows, and
    // "one" and " two" have to come out as one span.
    Attribute(s, SO_ATTRIBUTE_ITALIC, true);
    Chars(s, " two");
    Attribute(s, SO_ATTRIBUTE_RAISED, true);
    Attribute(s, SO_ATTRIBUTE_RAISED, false);
    Chars(s, " three");
    Paragraph(s);
    // Italic was still open when the paragraph ended, so this is a re-opening across a paragraph.
    // The single close below has to end it, however often it was opened.
    Attribute(s, SO_ATTRIBUTE_ITALIC, true);
    Chars(s, "four");
    Attribute(s, SO_ATTRIBUTE_ITALIC, false);
  };
  const Odt odt(feed);
  EXPECT_EQ(odt.content.Values("//text:span"), (std::vector<std::string>{"one two three", "four"}));
  // The raised pair had no text between open and close, so its style must not be declared either;
  // italic is the one text style left.
  EXPECT_EQ(odt.content.Count("//style:style[@style:family='text']"), 1u);
  const Docx docx(feed);
  EXPECT_EQ(docx.document.Values("//w:r"), (std::vector<std::string>{"one two three", "four"}));
}

TEST(Runs, CombinedLooksAndTabsInsideARun) {
  const Feed feed = [](Sink &s) {
    Attribute(s, SO_ATTRIBUTE_ITALIC, true);
    Chars(s, "i");
    Attribute(s, SO_ATTRIBUTE_BOLD, true);
    Chars(s, "b");
    // The tab comes while bold and italic are both open, and is expected inside the run that has
    // both, as the DOCX query below checks.
    Tab(s);
    Chars(s, "c");
    Attribute(s, SO_ATTRIBUTE_BOLD, false);
  };
  const Odt odt(feed);
  EXPECT_EQ(odt.Paragraphs(), std::vector<std::string>{"ib\tc"});
  // Looks that overlap are joined in one style; nested spans with one look each would give 0 here.
  EXPECT_EQ(odt.content.Count("//style:text-properties[@fo:font-weight='bold' and "
                              "@fo:font-style='italic']"),
            1u);
  const Docx docx(feed);
  EXPECT_EQ(docx.document.Count("//w:r[w:rPr/w:b and w:rPr/w:i]/w:tab"), 1u);
  EXPECT_EQ(docx.Paragraphs(), std::vector<std::string>{"ib\tc"});
}

TEST(Paragraphs, BreaksIndentAndSpacing) {
  const Feed feed = [](Sink &s) {
    Chars(s, "plain");
    Paragraph(s);
    Paragraph(s);  // an empty paragraph stays
    Indent(s, 576);
    LineSpacing(s, 480);
    Chars(s, "indented");
    // The indent and line pitch of a paragraph are settled once its text has begun. This call
    // therefore leaves paragraph 3 at 576 and takes effect in paragraph 4.
    Indent(s, 0);  // after the text: the next paragraph's
    Paragraph(s);
    LineSpacing(s, 360);
    Chars(s, "one and a half");
  };
  const Odt odt(feed);
  EXPECT_EQ(odt.Paragraphs(),
            (std::vector<std::string>{"plain", "", "indented", "one and a half"}));
  // A paragraph with nothing special uses the common style by name and needs no automatic one.
  EXPECT_EQ(odt.content.Value("(//office:text/text:p)[1]/@text:style-name"), "Standard");
  // ODT gives lengths in points, 20 twips each: 576 / 20 = 28.8, and for the line heights 480 / 20
  // = 24 and 360 / 20 = 18.
  EXPECT_EQ(
      odt.content.Value(odt.ParagraphStyle(3) + "/style:paragraph-properties/@fo:margin-left"),
      "28.8pt");
  EXPECT_EQ(
      odt.content.Value(odt.ParagraphStyle(3) + "/style:paragraph-properties/@fo:line-height"),
      "24pt");
  EXPECT_EQ(
      odt.content.Value(odt.ParagraphStyle(4) + "/style:paragraph-properties/@fo:line-height"),
      "18pt");
  // An indent of 0 is written as no margin at all, not as "0pt".
  EXPECT_EQ(
      odt.content.Count(odt.ParagraphStyle(4) + "/style:paragraph-properties/@fo:margin-left"), 0u);
  const Docx docx(feed);
  EXPECT_EQ(docx.Paragraphs(),
            (std::vector<std::string>{"plain", "", "indented", "one and a half"}));
  EXPECT_EQ(docx.document.Count("(//w:p)[1]/w:pPr"), 0u);
  // DOCX takes twips, so the values fed in appear unchanged.
  EXPECT_EQ(docx.document.Value("(//w:p)[3]/w:pPr/w:ind/@w:left"), "576");
  EXPECT_EQ(docx.document.Value("(//w:p)[3]/w:pPr/w:spacing/@w:line"), "480");
  // The pitch exactly, not a multiple of the face's own line.
  EXPECT_EQ(docx.document.Value("(//w:p)[3]/w:pPr/w:spacing/@w:lineRule"), "exact");
  EXPECT_EQ(docx.document.Value("(//w:p)[4]/w:pPr/w:spacing/@w:line"), "360");
  EXPECT_EQ(docx.document.Count("(//w:p)[4]/w:pPr/w:ind"), 0u);
}

TEST(Paragraphs, PageBreaksBeforeTheNextParagraph) {
  struct Case {
    const char *name;
    Feed feed;
    std::vector<std::string> paragraphs;
    // One flag for each entry of paragraphs, in the same order; the loop below indexes by this
    // list.
    std::vector<bool> breakBefore;
  };
  const Case cases[] = {
      {"between paragraphs",
       [](Sink &s) {
         // The paragraph has already ended when the page break comes, so the break adds no empty
         // paragraph and just marks the next one.
         Chars(s, "a");
         Paragraph(s);
         PageBreak(s);
         Chars(s, "b");
       },
       {"a", "b"},
       {false, true}},
      {"ending text",
       [](Sink &s) {
         // Here the break also ends the paragraph that holds "a". The result equals the case
         // above, and the closing Paragraph adds nothing after "b".
         Chars(s, "a");
         PageBreak(s);
         Chars(s, "b");
         Paragraph(s);
       },
       {"a", "b"},
       {false, true}},
      {"two in a row: an empty page",
       [](Sink &s) {
         // The first break ends "a" and leaves a new page pending. The second finds that page
         // without text, so an empty paragraph has to stand for it, itself with a break before.
         Chars(s, "a");
         PageBreak(s);
         PageBreak(s);
         Chars(s, "b");
       },
       {"a", "", "b"},
       {false, true, true}},
      // Nothing after it: no blank last page.
      {"at the end",
       [](Sink &s) {
         // The break stays pending for a paragraph that does not come, and the end of the document
         // drops it.
         Chars(s, "a");
         Paragraph(s);
         PageBreak(s);
       },
       {"a"},
       {false}},
      // Before anything: the text output's empty first line, then a new page.
      {"at the start",
       [](Sink &s) {
         PageBreak(s);
         Chars(s, "a");
       },
       {"", "a"},
       {false, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Odt odt(c.feed);
    EXPECT_EQ(odt.Paragraphs(), c.paragraphs);
    const Docx docx(c.feed);
    EXPECT_EQ(docx.Paragraphs(), c.paragraphs);
    for (size_t i = 0; i < c.breakBefore.size(); ++i) {
      const size_t n = i + 1;
      // A paragraph without a style in content.xml gives 0 here, which is right for one that has
      // no break.
      EXPECT_EQ(odt.content.Count(odt.ParagraphStyle(static_cast<int>(n)) +
                                  "/style:paragraph-properties[@fo:break-before='page']"),
                c.breakBefore[i] ? 1u : 0u)
          << n;
      EXPECT_EQ(docx.document.Count("(//w:p)[" + std::to_string(n) + "]/w:pPr/w:pageBreakBefore"),
                c.breakBefore[i] ? 1u : 0u)
          << n;
    }
  }
}

TEST(TabStops, PositionsAlignmentAndLeaders) {
  const Feed feed = [](Sink &s) {
    // The stops are out of order on purpose, and three lie outside the usable range: one negative,
    // one at 0 and one beyond the page. The expected lists below are sorted and lack those three.
    // At 144 twips to a column, 7776 is column 54 and 5760 column 40.
    TabSet(s, {Aligned(7776, '.'),
               Plain(5760),
               Plain(-144),
               Plain(0),
               Aligned(8640, 1),
               {SO_TAB_PLAIN, 0, '.', 9072},
               Plain(40000)});
    // Each tab reaches the next stop right of its column, as in the text
    // output: 40 (plain), 54 ('.': "1.5" from 53), 60 (no printable
    // character: "x" ends on it), 63 (dotted), then 277, past the line.
    for (const char *cell : {"a", "b", "1.5", "x", "y", "z"}) {
      // A tab goes before every cell but the first, so six cells give five tabs.
      if (*cell != 'a') Tab(s);
      Chars(s, cell);
    }
    Paragraph(s);
    // Set after the paragraph break and before any text, so it belongs to the second paragraph:
    // 5760 twips are column 40.
    Indent(s, 5760);
    Chars(s, "indented");
    Tab(s);
    Chars(s, "x");
    Tab(s);
    Chars(s, "y");
  };
  const Odt odt(feed);
  // Points are exact for twips; the stop on a character without a printable
  // form ends the text on it; out-of-page stops are left out.
  const std::string stops = odt.ParagraphStyle(1) + "//style:tab-stop";
  // The positions are twips over 20: 5760 gives 288 and 7776 gives 388.8.
  EXPECT_EQ(odt.content.Values(stops + "/@style:position"),
            (std::vector<std::string>{"288pt", "388.8pt", "432pt", "453.6pt"}));
  // Two values for four stops: the plain ones are written without a type, which leaves the aligned
  // ones.
  EXPECT_EQ(odt.content.Values(stops + "/@style:type"),
            (std::vector<std::string>{"char", "right"}));
  EXPECT_EQ(odt.content.Value(stops + "[@style:type='char']/@style:char"), ".");
  EXPECT_EQ(odt.content.Value(stops + "[@style:leader-text]/@style:leader-text"), ".");
  // Measured from the indent (column 40): "indented" ends on 48, so the
  // tabs reach 54 and 60.
  EXPECT_EQ(odt.content.Values(odt.ParagraphStyle(2) + "//style:tab-stop/@style:position"),
            (std::vector<std::string>{"100.8pt", "144pt"}));
  const Docx docx(feed);
  // The same four stops in twips from the margin, with no conversion.
  EXPECT_EQ(docx.document.Values("(//w:p)[1]//w:tab[@w:pos]/@w:pos"),
            (std::vector<std::string>{"5760", "7776", "8640", "9072"}));
  // Unlike ODT, plain stops are spelled out, as "left". The stop on '.' becomes "decimal".
  EXPECT_EQ(docx.document.Values("(//w:p)[1]//w:tab[@w:pos]/@w:val"),
            (std::vector<std::string>{"left", "decimal", "right", "left"}));
  EXPECT_EQ(docx.document.Value("(//w:p)[1]//w:tab[@w:leader]/@w:leader"), "dot");
  // DOCX positions stay measured from the margin even in an indented paragraph, while ODT
  // subtracts the indent: (7776 - 5760) / 20 = 100.8 there, but 7776 here.
  EXPECT_EQ(docx.document.Values("(//w:p)[2]//w:tab[@w:pos]/@w:pos"),
            (std::vector<std::string>{"7776", "8640"}));
  EXPECT_EQ(Xml(ZipPart(docx.archive, "word/settings.xml")).Value("//w:decimalSymbol/@w:val"), ".");
}

TEST(TabStops, EachTabUnderTheSetInForceWhenItCame) {
  // The look-ahead of a decimal tab issues the aligned set after the text
  // that comes before the tab; a later set applies to later paragraphs.
  // DOCX aligns on the decimal point alone: the comma's column becomes a
  // right stop where the text behind the tab ends (column 5 + 14 + 4).
  const Feed feed = [](Sink &s) {
    TabSet(s, {Plain(2880)});
    Chars(s, "Total");
    // Comes after "Total" but before the tab. The tab has to use this set and not the one that was
    // in force when the paragraph began.
    TabSet(s, {Aligned(2880, ',')});
    Tab(s);
    Chars(s, "9,75");
    // Comes after the paragraph's last tab, so it must not change the stop that tab has already
    // been given.
    TabSet(s, {Plain(1440)});
    Paragraph(s);
    Chars(s, "next");
  };
  const Odt odt(feed);
  EXPECT_EQ(odt.content.Value(odt.ParagraphStyle(1) + "//style:tab-stop/@style:char"), ",");
  EXPECT_EQ(odt.content.Value(odt.ParagraphStyle(1) + "//style:tab-stop/@style:position"), "144pt");
  const Docx docx(feed);
  EXPECT_EQ(docx.document.Value("(//w:p)[1]//w:tab[@w:pos]/@w:val"), "right");
  // The comma stands on column 20 (2880 / 144), so "9" is on 19 and the tab fills the 14 columns
  // from 5. The four characters then end at column 23, and 23 * 144 = 3312.
  EXPECT_EQ(docx.document.Value("(//w:p)[1]//w:tab[@w:pos]/@w:pos"), "3312");
  // The second paragraph has no tab: no stop.
  EXPECT_EQ(docx.document.Count("(//w:p)[2]//w:tab"), 0u);
  EXPECT_EQ(Xml(ZipPart(docx.archive, "word/settings.xml")).Value("//w:decimalSymbol/@w:val"), ".");
}

TEST(Paragraphs, LongParagraphWrittenWhole) {
  // More than three times what the exporter holds, and not a multiple of it, so the paragraph has
  // to be written in several portions with a rest at the end. Being static, it can be used in the
  // lambda without a capture.
  static constexpr size_t length = DocumentFlow::kMaxHeldCharacters * 3 + 17;
  const Feed feed = [](Sink &s) {
    Attribute(s, SO_ATTRIBUTE_ITALIC, true);
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    Chars(s, text);
    Paragraph(s);
  };
  const Odt odt(feed);
  // Asserted and not just expected, since the next line takes the first element.
  ASSERT_EQ(odt.Paragraphs().size(), 1u);
  EXPECT_EQ(odt.Paragraphs()[0].size(), length);
  // One span, and one run in DOCX below: writing out a portion must not close the run and open
  // another.
  EXPECT_EQ(odt.content.Count("//text:span"), 1u);
  const Docx docx(feed);
  ASSERT_EQ(docx.Paragraphs().size(), 1u);
  EXPECT_EQ(docx.Paragraphs()[0].size(), length);
  EXPECT_EQ(docx.document.Count("//w:r"), 1u);
}

// More formats than the exporter remembers, their styles more than it
// buffers: every paragraph's style declared once, with its own looks; a
// format met again keeps its looks, under the old name while remembered.
TEST(Paragraphs, ManyDistinctFormatsEachDeclaredOnce) {
  constexpr int kFormats = 4000;
  constexpr int kStops = 30;
  const auto format = [](Sink &s, int i) {
    // Gives 4000 different indents from 2 to 8000 twips. None is 0, so each style has a margin
    // attribute, which the pairing by index further down depends on. Steps of 2 twips are 0.1pt,
    // so no two margins can be rounded to the same value.
    Indent(s, 2 * (i + 1));
    std::vector<TabStopRecord> stops;
    for (int j = 0; j < kStops; ++j) stops.push_back(Plain(288 * (j + 1)));
    TabSet(s, stops);
  };
  // A paragraph's style holds the stops its tabs reach: every one of them.
  const auto line = [](Sink &s, const char *text) {
    Chars(s, text);
    // Stops are two columns apart and each cell is one character. In format 0 "p" ends at column 1
    // and the tab reaches 2, "x" ends at 3 and the next tab reaches 4, and so on to the thirtieth
    // stop at column 60.
    for (int j = 0; j < kStops; ++j) {
      Tab(s);
      Chars(s, "x");
    }
  };
  const Feed feed = [&](Sink &s) {
    for (int i = 0; i < kFormats; ++i) {
      format(s, i);
      line(s, "p");
      Paragraph(s);
      // The repeat needs format and line again, as a paragraph's style depends on the stops its
      // tabs reach as well as on the indent.
      if (i == 0) {  // the same again at once
        format(s, 0);
        line(s, "q");
        Paragraph(s);
      }
    }
    format(s, 0);  // and once all the others have come
    line(s, "r");
  };
  const Odt odt(feed);
  const std::vector<std::string> used = odt.content.Values("//office:text/text:p/@text:style-name");
  // The 4000 formats, the immediate repeat "q" and the late return "r".
  ASSERT_EQ(used.size(), static_cast<size_t>(kFormats) + 2);
  const std::string declaredPath =
      "//office:automatic-styles/style:style[@style:family='paragraph']";
  const std::vector<std::string> declared = odt.content.Values(declaredPath + "/@style:name");
  const std::vector<std::string> margins =
      odt.content.Values(declaredPath + "/style:paragraph-properties/@fo:margin-left");
  // Names and margins come from two separate queries and are matched by index. That works when
  // every declared style has exactly one margin.
  ASSERT_EQ(margins.size(), declared.size());
  std::map<std::string, std::string> marginOf;
  for (size_t i = 0; i < declared.size(); ++i) marginOf.emplace(declared[i], margins[i]);
  // emplace keeps the first entry for a name, so a name declared twice leaves the map smaller than
  // the list.
  EXPECT_EQ(marginOf.size(), declared.size()) << "a style declared twice";
  std::set<std::string> distinctMargins;
  for (const std::string &name : used) {
    // Checked before the lookup below, because operator[] would quietly add an empty margin for an
    // unknown name.
    ASSERT_EQ(marginOf.count(name), 1u) << name << " is not declared";
    distinctMargins.insert(marginOf[name]);
  }
  EXPECT_EQ(distinctMargins.size(), static_cast<size_t>(kFormats));
  EXPECT_EQ(used[1], used[0]);
  // Guards the test itself: if format 0 were still remembered at the end it would get its old name
  // back, and the case of a forgotten format would go untested.
  EXPECT_NE(used.back(), used[0]) << "all formats remembered: the budget is not reached";
  EXPECT_EQ(marginOf[used.back()], marginOf[used[0]]);
  const auto stopsOf = [&](const std::string &name) {
    return odt.content.Values(declaredPath + "[@style:name='" + name +
                              "']//style:tab-stop/@style:position");
  };
  // The name is new but the looks are not: margin and stops have to match those of the first
  // declaration.
  EXPECT_EQ(stopsOf(used.back()), stopsOf(used[0]));
  EXPECT_EQ(stopsOf(used[0]).size(), static_cast<size_t>(kStops));
}

// An output that refuses every write, to stand for a full disk or a closed pipe.
class RefusingOutput : public ByteOutput {
 public:
  bool Write(const char *, size_t) override { return false; }
};

TEST(Failures, ReportedAndNothingWritten) {
  for (int format = 0; format < 2; ++format) {
    SCOPED_TRACE(format == 0 ? "odt" : "docx");
    // Does not go through Export, which would report the failure as a test error. The feed and
    // Finish are still called in full, so an exporter that has already failed has to accept
    // further calls and keep its message.
    const auto run = [format](ByteOutput &output, ExportOptions options) {
      std::unique_ptr<DocumentFlow> exporter;
      if (format == 0) exporter = std::make_unique<OdtExporter>(output, std::move(options));
      if (format == 1) exporter = std::make_unique<DocxExporter>(output, std::move(options));
      kSampleFeed(*exporter);
      exporter->Finish();
      return exporter->failure();
    };
    ExportOptions nowhere = TestOptions();
    nowhere.temporaryDirectory = "/nonexistent/directory";
    StringOutput output;
    // The message has to name the directory, so the user can tell which setting is at fault.
    EXPECT_NE(run(output, nowhere).find("/nonexistent/directory"), std::string::npos);
    EXPECT_TRUE(output.text.empty());
    RefusingOutput refusing;
    // Here the temporary directory is usable and the output fails instead, so the message must be
    // that of the output.
    EXPECT_EQ(run(refusing, TestOptions()), "cannot write the output");
  }
}

}  // namespace
}  // namespace wmhost
