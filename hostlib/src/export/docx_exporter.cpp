/*
 * Turns the paragraphs and styled text handed over by DocumentFlow into a WordprocessingML
 * package. The constructor opens the zip, writes the content types and package relationships, and
 * leaves word/document.xml as the open entry. BeginParagraph, Text and EndParagraph add markup to
 * xml_, which goes into that entry once it reaches the write threshold, so the body need not be
 * held whole. runOpen_, runStyle_ and textOpen_ tell Text whether it can go on in the run and text
 * element the last call left open. EndDocument closes the body, adds the remaining parts and
 * copies the zip to output_.
 */
#include "export/docx_exporter.h"

#include <iterator>

#include "common/markup_escape.h"
#include "common/units.h"
#include "export/page_setup.h"

namespace wmhost {
namespace {

// 64 KiB of markup is gathered before a write to the zip, so that short runs do not each cost a
// call.
constexpr size_t kWriteThreshold = 1u << 16;
// The runs' text is made in pieces of this size on the stack.
constexpr size_t kPieceBytes = 4096;
// The one character a stop can be aligned on in every reader: the decimal
// symbol of the settings does not reach all of them.
constexpr char32_t kDecimalSymbol = U'.';

constexpr const char *kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Starts with a space, as it is put straight after an element's name.
constexpr const char *kMainNamespace =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The two defaults cover the .rels parts and plain XML. A part with a type of its own needs an
// override here as well as its entry in the zip, or it counts as application/xml.
constexpr const char *kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\""
    " ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\""
    " ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>\n";

// Targets here are relative to the package root; those of the document's own relationships below
// are relative to word/, so "styles.xml" there means word/styles.xml.
constexpr const char *kPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
    "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>\n";

constexpr const char *kDocumentRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/settings\" Target=\"settings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/fontTable\" Target=\"fontTable.xml\"/>"
    "</Relationships>\n";

std::string Twips(int64_t twips) { return std::to_string(twips); }

// The leaders a word processor offers; any other character becomes dots.
const char *LeaderName(char32_t leader) {
  // A leader of 0 must not come here: it would turn into dots.
  switch (leader) {
    case U'-': return "hyphen";
    case U'_': return "underscore";
    case U'\u00B7': return "middleDot";
    default: return "dot";
  }
}

// Appends what a paragraph's <w:pPr> holds, in the order the schema gives
// its children; nothing for a plain paragraph.
void AppendParagraphProperties(std::string &xml, const ExportParagraphFormat &format) {
  // Kept so that the opening tag can be taken back if no property follows it.
  const size_t start = xml.size();
  xml += "<w:pPr>";
  if (format.pageBreakBefore) xml += "<w:pageBreakBefore/>";
  if (!format.tabStops.empty()) {
    xml += "<w:tabs>";
    for (const ExportTabStop &stop : format.tabStops) {
      // Left is the fallback. A character stop becomes a decimal one whatever its character is, as
      // the format has no field for the character.
      const char *alignment = "left";
      if (stop.alignment == ExportTabStop::Alignment::kCharacter) alignment = "decimal";
      if (stop.alignment == ExportTabStop::Alignment::kRight) alignment = "right";
      xml += "<w:tab w:val=\"";
      xml += alignment;
      xml += "\"";
      // Zero stands for no leader, and the attribute is then left out.
      if (stop.leader != 0) {
        xml += " w:leader=\"";
        xml += LeaderName(stop.leader);
        xml += "\"";
      }
      xml += " w:pos=\"";
      AppendDecimal(xml, stop.positionTwips);
      xml += "\"/>";
    }
    xml += "</w:tabs>";
  }
  // Leaving the element out relies on StylesXml setting the same constant as the default pitch;
  // the two must change together.
  if (format.spacingTwips != kSingleSpacingTwips) {
    // The module's pitch exactly, as the defaults give single spacing.
    xml += "<w:spacing w:line=\"";
    AppendDecimal(xml, format.spacingTwips);
    xml += "\" w:lineRule=\"exact\"/>";
  }
  // Either value alone brings the element in, so a paragraph with only a first-line offset still
  // gets w:left="0".
  if (format.indentTwips != 0 || format.firstLineTwips != 0) {
    xml += "<w:ind w:left=\"";
    AppendDecimal(xml, format.indentTwips);
    xml += "\"";
    if (format.firstLineTwips != 0) {
      // The format has no negative first-line value: the sign picks the attribute and the amount
      // is positive. With an indent of 720 and a first line of -360, this gives left 720 and
      // hanging 360, so the first line starts 360 twips from the margin.
      xml += format.firstLineTwips < 0 ? " w:hanging=\"" : " w:firstLine=\"";
      // Widened before the minus, so that the lowest value of a narrower type can be negated too.
      AppendDecimal(xml, format.firstLineTwips < 0 ? -int64_t{format.firstLineTwips}
                                                   : int64_t{format.firstLineTwips});
      xml += "\"";
    }
    xml += "/>";
  }
  // The opening tag is 7 bytes: if start was 100 and the size is now 107, nothing was added, and
  // the string goes back to 100.
  if (xml.size() == start + std::char_traits<char>::length("<w:pPr>")) {
    xml.resize(start);
  } else {
    xml += "</w:pPr>";
  }
}

// The looks a run's properties are made of; a look's bit in a run start's index.
constexpr TextStyle kRunLooks[] = {kStyleBold,   kStyleUnderline, kStyleItalic, kStyleOutlined,
                                   kStyleRaised, kStyleLowered,   kStyleRegion};
// The count sizes runStarts_, so a look added to the table without raising it would index past the
// array's end.
static_assert(std::size(kRunLooks) == DocxExporter::kRunLookCount);

// The result may depend only on the looks in kRunLooks, because RunStart keeps one string for each
// combination of them. A look tested here but absent from the table would make two different
// styles share one string.
std::string RunPropertiesXml(TextStyle style) {
  // Children in the order the schema gives them.
  std::string xml;
  if ((style & kStyleBold) != 0) xml += "<w:b/>";
  if ((style & kStyleItalic) != 0) xml += "<w:i/>";
  if ((style & kStyleOutlined) != 0) xml += "<w:outline/>";
  if ((style & (kStyleRaised | kStyleLowered)) != 0) {
    // A smaller face, widened back to a column and moved by half points
    // (the line's pitch is exact, so it stays): the columns after it stay.
    xml += "<w:spacing w:val=\"" + Twips(kRaisedLetterSpacingTwips) + "\"/>";
    // Raised wins if both bits are set. The values are half points: 6 lifts the text by 3 points,
    // -3 lowers it by 1.5.
    xml += (style & kStyleRaised) != 0 ? "<w:position w:val=\"6\"/>" : "<w:position w:val=\"-3\"/>";
    xml += "<w:sz w:val=\"" + std::to_string(kRaisedFontHalfPoints) + "\"/><w:szCs w:val=\"" +
           std::to_string(kRaisedFontHalfPoints) + "\"/>";
  }
  if ((style & kStyleUnderline) != 0) xml += "<w:u w:val=\"single\"/>";
  if ((style & kStyleRegion) != 0) {
    xml +=
        std::string("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"") + kShadingColor + "\"/>";
  }
  return xml.empty() ? xml : "<w:rPr>" + xml + "</w:rPr>";
}

// Sets the defaults the body relies on when it leaves properties out: the face, its size and the
// exact single pitch with no space after a paragraph. Sizes are in half points, so a 12 point face
// would be written as 24. The font name goes in unescaped and must hold no XML markup characters.
std::string StylesXml() {
  const std::string font = kFontName;
  const std::string halfPoints = std::to_string(kFontSizePoints * 2);
  return std::string(kXmlDeclaration) + "<w:styles" + kMainNamespace +
         "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" +
         font + "\" w:eastAsia=\"" + font + "\" w:cs=\"" + font + "\"/><w:sz w:val=\"" +
         halfPoints + "\"/><w:szCs w:val=\"" + halfPoints +
         "\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"" +
         Twips(kSingleSpacingTwips) +
         "\" w:lineRule=\"exact\"/></w:pPr></w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
         "<w:name w:val=\"Normal\"/><w:qFormat/></w:style></w:styles>\n";
}

// The list separator has to differ from the decimal symbol: a comma as the symbol makes it a
// semicolon, and any other symbol, such as the point EndDocument passes, leaves it a comma.
std::string SettingsXml(char32_t decimalSymbol) {
  std::string symbol;
  AppendXmlEscaped(symbol, decimalSymbol);
  return std::string(kXmlDeclaration) + "<w:settings" + kMainNamespace +
         "><w:defaultTabStop w:val=\"" + Twips(kDefaultTabTwips) + "\"/><w:decimalSymbol w:val=\"" +
         symbol + "\"/><w:listSeparator w:val=\"" + (decimalSymbol == U',' ? ";" : ",") +
         "\"/></w:settings>\n";
}

// The one face the document uses, named as monospaced so that a reader
// without it picks another of the same pitch.
std::string FontTableXml() {
  return std::string(kXmlDeclaration) + "<w:fonts" + kMainNamespace + "><w:font w:name=\"" +
         kFontName +
         "\"><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font></w:fonts>\n";
}

// The title is free text and so is escaped; an empty one leaves an empty dc:title element.
std::string CoreXml(const ExportOptions &options) {
  std::string xml = std::string(kXmlDeclaration) +
                    "<cp:coreProperties"
                    " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                    "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
  AppendXmlEscapedUtf8(xml, options.title);
  return xml + "</dc:title></cp:coreProperties>\n";
}

std::string AppXml(const ExportOptions &options) {
  std::string xml = std::string(kXmlDeclaration) +
                    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "extended-properties\"><Application>";
  AppendXmlEscapedUtf8(xml, ProducerName(options));
  return xml + "</Application></Properties>\n";
}

}  // namespace

// The base class is built before the members, so it reads options.decode before options is moved
// from. After that only options_ may be used.
DocxExporter::DocxExporter(ByteOutput &output, ExportOptions options)
    : DocumentFlow(options.decode), output_(output), options_(std::move(options)) {
  zip_ = std::make_unique<ZipArchive>(options_.temporaryDirectory);
  zip_->BeginEntry("[Content_Types].xml", ZipArchive::Method::kDeflated);
  zip_->Write(std::string(kXmlDeclaration) + kContentTypes);
  zip_->BeginEntry("_rels/.rels", ZipArchive::Method::kDeflated);
  zip_->Write(std::string(kXmlDeclaration) + kPackageRelationships);
  // This entry stays open until EndDocument. The parts begun there must wait for it, as the zip
  // takes one entry at a time.
  zip_->BeginEntry("word/document.xml", ZipArchive::Method::kDeflated);
  xml_ = std::string(kXmlDeclaration) + "<w:document" + kMainNamespace + "><w:body>\n";
  if (!zip_->ok()) Fail(zip_->error());
}

void DocxExporter::WriteIfFull() {
  // Tested after a whole Text or EndParagraph call, so xml_ can pass the threshold by the markup
  // of one call.
  if (xml_.size() < kWriteThreshold) return;
  if (!zip_->Write(xml_)) Fail(zip_->error());
  // Emptied after a failed write too, so the buffer does not go on growing.
  xml_.clear();
}

void DocxExporter::BeginParagraph(const ExportParagraphFormat &format) {
  xml_ += "<w:p>";
  AppendParagraphProperties(xml_, format);
  // runStyle_ keeps its old value: Text looks at runOpen_ first, so the first text of a paragraph
  // starts a new run even in the same style.
  runOpen_ = false;
  textOpen_ = false;
}

// True for the one symbol that EndDocument also passes to SettingsXml, so the stops and the
// settings agree.
bool DocxExporter::AlignsOn(char32_t c) const { return c == kDecimalSymbol; }

void DocxExporter::CloseText() {
  if (textOpen_) xml_ += "</w:t>";
  textOpen_ = false;
}

// The text element lies inside the run and is closed first. With nothing open this adds nothing,
// so Text and EndParagraph can call it without a test.
void DocxExporter::CloseRun() {
  CloseText();
  if (runOpen_) xml_ += "</w:r>";
  runOpen_ = false;
}

// The index has a bit for each look, by its place in kRunLooks: bold is bit 0 and italic bit 2, so
// bold italic is 1 + 4 = 5. The reference points into a fixed array and stays valid as other
// entries are filled.
const std::string &DocxExporter::RunStart(TextStyle style) {
  uint32_t look = 0;
  for (size_t i = 0; i < std::size(kRunLooks); ++i) {
    if ((style & kRunLooks[i]) != 0) look |= 1u << i;
  }
  std::string &start = runStarts_[look];
  // A made string starts with "<w:r>", even for plain text, so empty can stand for not made yet.
  if (start.empty()) start = "<w:r>" + RunPropertiesXml(style);
  return start;
}

// A tab is an element beside <w:t>, not text within it, so each one closes the open text. From
// nothing open, "a", tab, "b" gives <w:t>a</w:t><w:tab/><w:t>b, and the last element stays open
// for the next call in the same style. The start tag asks for spaces to be preserved, since a
// reader may otherwise drop those at the ends.
void DocxExporter::Text(TextStyle style, std::u32string_view text) {
  if (!runOpen_ || style != runStyle_) {
    CloseRun();
    xml_ += RunStart(style);
    runOpen_ = true;
    runStyle_ = style;
  }
  // Made in pieces on the stack, each appended at once.
  static constexpr std::string_view kTextStart = "<w:t xml:space=\"preserve\">";
  static constexpr std::string_view kTextEnd = "</w:t>";
  static constexpr std::string_view kTab = "<w:tab/>";
  const XmlEscaper escaper;
  // p is below piece + kPieceBytes when a round starts, so the extra room must hold the most one
  // character adds: a start tag and an escaped character. An end tag and a tab take 14 bytes, less
  // than the start tag alone.
  char piece[kPieceBytes + kTextStart.size() + XmlEscaper::kRoom];
  char *p = piece;
  // A local, as the writes through p might otherwise change the member.
  bool textOpen = textOpen_;
  for (const char32_t c : text) {
    // PutCommon writes no tag, so this short path is taken only while a text element is open.
    if (textOpen && XmlEscaper::IsCommon(c)) {
      p = escaper.PutCommon(p, c);
    } else if (c == U'\t') {
      if (textOpen) p = PutBytes(p, kTextEnd);
      textOpen = false;
      p = PutBytes(p, kTab);
    } else {
      if (!textOpen) {
        // No <w:t> for a character that may not stand.
        if (!IsXmlTextCharacter(c)) continue;
        p = PutBytes(p, kTextStart);
        textOpen = true;
      }
      p = escaper.Put(p, c);
    }
    if (p >= piece + kPieceBytes) {
      xml_.append(piece, static_cast<size_t>(p - piece));
      p = piece;
    }
  }
  // Stored before the method returns, as CloseText in a later call decides by the member.
  textOpen_ = textOpen;
  xml_.append(piece, static_cast<size_t>(p - piece));
  WriteIfFull();
}

// A paragraph without text comes out as an empty <w:p>, which keeps the blank line.
void DocxExporter::EndParagraph() {
  CloseRun();
  xml_ += "</w:p>\n";
  WriteIfFull();
}

void DocxExporter::EndDocument() {
  // The margins are asked for only here, after the paragraphs, which suits the format: the section
  // properties stand last in the body.
  const PageGeometry page = PageFor(margins());
  xml_ += "<w:sectPr><w:pgSz w:w=\"" + Twips(page.widthTwips) + "\" w:h=\"" +
          Twips(page.heightTwips) + "\"/><w:pgMar w:top=\"" + Twips(page.topTwips) +
          "\" w:right=\"" + Twips(page.rightTwips) + "\" w:bottom=\"" + Twips(page.bottomTwips) +
          "\" w:left=\"" + Twips(page.leftTwips) +
          "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>\n</w:body></w:document>\n";
  // The rest of the body must go out before the next BeginEntry, or it would land in another part.
  zip_->Write(xml_);
  xml_.clear();
  zip_->BeginEntry("word/_rels/document.xml.rels", ZipArchive::Method::kDeflated);
  zip_->Write(std::string(kXmlDeclaration) + kDocumentRelationships);
  zip_->BeginEntry("word/styles.xml", ZipArchive::Method::kDeflated);
  zip_->Write(StylesXml());
  zip_->BeginEntry("word/settings.xml", ZipArchive::Method::kDeflated);
  zip_->Write(SettingsXml(kDecimalSymbol));
  zip_->BeginEntry("word/fontTable.xml", ZipArchive::Method::kDeflated);
  zip_->Write(FontTableXml());
  zip_->BeginEntry("docProps/core.xml", ZipArchive::Method::kDeflated);
  zip_->Write(CoreXml(options_));
  zip_->BeginEntry("docProps/app.xml", ZipArchive::Method::kDeflated);
  zip_->Write(AppXml(options_));
  // The writes above are not tested one by one; the outcome is taken from this copy, the first use
  // of output_.
  if (!zip_->CopyTo(output_)) Fail(zip_->error());
}

}  // namespace wmhost
