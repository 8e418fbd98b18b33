/*
 * Turns the paragraphs and styled text handed over by DocumentFlow into an OpenDocument text
 * package. In content.xml the automatic styles stand before the body, yet they are known only once
 * the body has been read. So BeginParagraph, Text and EndParagraph send the body through xml_ to a
 * spool, while paragraph styles collect in stylesXml_ and the text styles met are marked in
 * textStyleUsed_. EndDocument then builds the zip in one go: the styles, the spooled body behind
 * them, and the other parts. Pending spaces and the open span are carried from one Text call to
 * the next within a paragraph.
 */
#include "export/odt_exporter.h"

#include <charconv>
#include <iterator>

#include "common/markup_escape.h"
#include "common/units.h"
#include "export/page_setup.h"
#include "export/zip_archive.h"

namespace wmhost {
namespace {

// Serves both the body and the paragraph styles. Styles that stay below it are kept in memory and
// need no spool of their own.
constexpr size_t kSpoolThreshold = 1u << 16;
// The body's text is made in pieces of this size on the stack.
constexpr size_t kPieceBytes = 4096;
// The most PutSpaces writes: a space and <text:s text:c="N"/>.
constexpr size_t kMaxSpacesBytes = 48;
// What the formats remembered for sharing a paragraph style may take.
constexpr size_t kRememberedFormatBudget = 1u << 20;
// Written both as the mimetype entry and as the manifest's type for "/"; the two have to agree.
constexpr const char *kMimeType = "application/vnd.oasis.opendocument.text";

constexpr const char *kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char *kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " office:version=\"1.3\"";

// Automatic text styles are numbered by the looks they combine, a bit of the
// number for each look in this order.
constexpr TextStyle kNumberedLooks[] = {kStyleBold,   kStyleUnderline, kStyleItalic, kStyleOutlined,
                                        kStyleRaised, kStyleLowered,   kStyleRegion};
// A new look must raise the class's count too, since the numbers run up to 2 to the power of that
// count.
static_assert(std::size(kNumberedLooks) == OdtExporter::kNumberedLookCount);

// Bold is bit 0 and italic bit 2, so bold italic is 1 + 4 = 5 and its style is named T5. Plain
// text is 0.
uint32_t TextStyleNumber(TextStyle style) {
  uint32_t number = 0;
  for (size_t i = 0; i < std::size(kNumberedLooks); ++i) {
    if ((style & kNumberedLooks[i]) != 0) number |= 1u << i;
  }
  return number;
}

// The inverse of TextStyleNumber for the looks in the table, so WriteContentHead can rebuild a
// style from its number alone.
TextStyle StyleOfNumber(uint32_t number) {
  TextStyle style = 0;
  for (size_t i = 0; i < std::size(kNumberedLooks); ++i) {
    if ((number & 1u << i) != 0) style |= kNumberedLooks[i];
  }
  return style;
}

// Has to give the same name that Text writes into its spans.
std::string TextStyleName(TextStyle style) { return "T" + std::to_string(TextStyleNumber(style)); }

// Writes spaces pending at p as OpenDocument keeps them; returns the end.
// A space stands as itself only right after other text in the same text
// node, since OpenDocument collapses the rest.
char *PutSpaces(char *p, size_t spaces, bool afterText) {
  // Needs at least one space: with none, the count would wrap below zero. Three spaces after text
  // become a plain space and <text:s text:c="2"/>; a single one elsewhere becomes <text:s/>.
  if (afterText) {
    *p++ = ' ';
    --spaces;
  }
  if (spaces == 1) p = PutBytes(p, "<text:s/>");
  if (spaces > 1) {
    p = PutBytes(p, "<text:s text:c=\"");
    // 20 digits hold the largest 64-bit count, which keeps the whole output at 40 bytes, within
    // kMaxSpacesBytes.
    p = std::to_chars(p, p + 20, spaces).ptr;
    p = PutBytes(p, "\"/>");
  }
  return p;
}

std::string Escaped(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) AppendXmlEscaped(out, c);
  return out;
}

// With an indent of 720 twips, a stop at 1440 is written as 720 twips, or 36 points, and one at
// 720 or less is left out. If no stop remains the result is empty, and ParagraphStyleXml then
// closes its element at once.
std::string TabStopsXml(const ExportParagraphFormat &format) {
  std::string xml;
  for (const ExportTabStop &stop : format.tabStops) {
    // OpenDocument measures a paragraph's stops from its indent.
    if (stop.positionTwips <= format.indentTwips) continue;
    xml += "<style:tab-stop style:position=\"" +
           TwipsAsPoints(static_cast<int64_t>(stop.positionTwips) - format.indentTwips) + "\"";
    switch (stop.alignment) {
      case ExportTabStop::Alignment::kLeft: break;
      case ExportTabStop::Alignment::kRight: xml += " style:type=\"right\""; break;
      case ExportTabStop::Alignment::kCharacter:
        // Unlike the DOCX output, the stop keeps its own character. The braces make a view of that
        // one character.
        xml += " style:type=\"char\" style:char=\"" + Escaped({&stop.alignChar, 1}) + "\"";
        break;
    }
    if (stop.leader != 0) {
      // The style only tells dots from all else; the leader-text attribute carries the character
      // itself.
      xml +=
          stop.leader == U'.' ? " style:leader-style=\"dotted\"" : " style:leader-style=\"solid\"";
      xml += " style:leader-text=\"" + Escaped({&stop.leader, 1}) + "\"";
    }
    xml += "/>";
  }
  return xml.empty() ? xml : "<style:tab-stops>" + xml + "</style:tab-stops>";
}

// Writes only what differs from the parent style Standard, so a value left out is inherited from
// there.
std::string ParagraphStyleXml(int number, const ExportParagraphFormat &format) {
  std::string xml = "<style:style style:name=\"P" + std::to_string(number) +
                    "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
                    "<style:paragraph-properties";
  if (format.indentTwips != 0)
    xml += " fo:margin-left=\"" + TwipsAsPoints(format.indentTwips) + "\"";
  // The sign is kept here: -360 twips gives -18 points, which hangs the first line out to the left
  // of the indent.
  if (format.firstLineTwips != 0)
    xml += " fo:text-indent=\"" + TwipsAsPoints(format.firstLineTwips) + "\"";
  if (format.spacingTwips != kSingleSpacingTwips) {
    // The module's pitch exactly, as the standard style gives single spacing.
    xml += " fo:line-height=\"" + TwipsAsPoints(format.spacingTwips) + "\"";
  }
  if (format.pageBreakBefore) xml += " fo:break-before=\"page\"";
  const std::string stops = TabStopsXml(format);
  // The element is still open at this point, so that it can either close itself or take the stops
  // as its child.
  xml += stops.empty() ? "/>" : ">" + stops + "</style:paragraph-properties>";
  return xml + "</style:style>\n";
}

// The looks may be tested in any order, as they end up as attributes of one element, not as
// ordered children.
std::string TextStyleXml(TextStyle style) {
  std::string properties;
  if ((style & kStyleBold) != 0) {
    properties +=
        " fo:font-weight=\"bold\" style:font-weight-asian=\"bold\""
        " style:font-weight-complex=\"bold\"";
  }
  if ((style & kStyleItalic) != 0) {
    properties +=
        " fo:font-style=\"italic\" style:font-style-asian=\"italic\""
        " style:font-style-complex=\"italic\"";
  }
  if ((style & kStyleUnderline) != 0) {
    properties +=
        " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
        " style:text-underline-color=\"font-color\"";
  }
  if ((style & kStyleOutlined) != 0) properties += " style:text-outline=\"true\"";
  // Raised wins if both bits are set. The second percentage scales the face; it is 100% because
  // the smaller size is given outright below and must not be reduced again.
  if ((style & (kStyleRaised | kStyleLowered)) != 0) {
    // A smaller face, widened back to a column: the columns after it stay.
    properties += (style & kStyleRaised) != 0 ? " style:text-position=\"33% 100%\""
                                              : " style:text-position=\"-20% 100%\"";
    // Multiplied before it is halved, so an odd number of half points keeps its half: 15 would
    // give 15 * 20 / 2 = 150 twips, or 7.5 points.
    const std::string size = TwipsAsPoints(kRaisedFontHalfPoints * kTwipsPerPoint / 2);
    properties += " fo:font-size=\"" + size + "\" style:font-size-asian=\"" + size +
                  "\" style:font-size-complex=\"" + size + "\" fo:letter-spacing=\"" +
                  TwipsAsPoints(kRaisedLetterSpacingTwips) + "\"";
  }
  if ((style & kStyleRegion) != 0) {
    properties += std::string(" fo:background-color=\"#") + kShadingColor + "\"";
  }
  return "<style:style style:name=\"" + TextStyleName(style) +
         "\" style:family=\"text\"><style:text-properties" + properties + "/></style:style>\n";
}

// Gives the defaults that plain paragraphs rely on, the Standard style that the numbered ones
// inherit from, and the page. The master page finds its layout by the name pm1, so both places
// must change together. The family name is set in single quotes, as a name with spaces needs.
std::string StylesXml(const DocumentMargins &margins) {
  const PageGeometry page = PageFor(margins);
  return std::string(kXmlDeclaration) + "<office:document-styles" + kNamespaces +
         ">\n<office:font-face-decls><style:font-face style:name=\"" + kFontName +
         "\" svg:font-family=\"'" + kFontName +
         "'\" style:font-family-generic=\"modern\" style:font-pitch=\"fixed\"/>"
         "</office:font-face-decls>\n<office:styles>\n"
         "<style:default-style style:family=\"paragraph\"><style:paragraph-properties"
         " fo:line-height=\"" +
         TwipsAsPoints(kSingleSpacingTwips) + "\" style:tab-stop-distance=\"" +
         TwipsAsPoints(kDefaultTabTwips) + "\"/><style:text-properties style:font-name=\"" +
         kFontName + "\" fo:font-size=\"" + std::to_string(kFontSizePoints) +
         "pt\" style:font-name-asian=\"" + kFontName + "\" style:font-size-asian=\"" +
         std::to_string(kFontSizePoints) + "pt\" style:font-name-complex=\"" + kFontName +
         "\" style:font-size-complex=\"" + std::to_string(kFontSizePoints) +
         "pt\"/></style:default-style>\n"
         "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>\n"
         "</office:styles>\n<office:automatic-styles><style:page-layout style:name=\"pm1\">"
         "<style:page-layout-properties fo:page-width=\"" +
         TwipsAsPoints(page.widthTwips) + "\" fo:page-height=\"" + TwipsAsPoints(page.heightTwips) +
         "\" style:print-orientation=\"portrait\" fo:margin-top=\"" + TwipsAsPoints(page.topTwips) +
         "\" fo:margin-bottom=\"" + TwipsAsPoints(page.bottomTwips) + "\" fo:margin-left=\"" +
         TwipsAsPoints(page.leftTwips) + "\" fo:margin-right=\"" + TwipsAsPoints(page.rightTwips) +
         "\"/></style:page-layout></office:automatic-styles>\n"
         "<office:master-styles><style:master-page style:name=\"Standard\""
         " style:page-layout-name=\"pm1\"/></office:master-styles>\n</office:document-styles>\n";
}

// The producer and the title are free text and are escaped; an empty title leaves an empty
// element.
std::string MetaXml(const ExportOptions &options) {
  std::string xml = std::string(kXmlDeclaration) + "<office:document-meta" + kNamespaces +
                    "><office:meta><meta:generator>";
  AppendXmlEscapedUtf8(xml, ProducerName(options));
  xml += "</meta:generator><dc:title>";
  AppendXmlEscapedUtf8(xml, options.title);
  return xml + "</dc:title></office:meta></office:document-meta>\n";
}

std::string ManifestXml() {
  std::string xml = std::string(kXmlDeclaration) +
                    "<manifest:manifest"
                    " xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
                    " manifest:version=\"1.3\">\n"
                    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\""
                    " manifest:media-type=\"" +
                    kMimeType + "\"/>\n";
  // A part added in EndDocument must be named here too. The mimetype entry and the manifest itself
  // are not listed.
  for (const char *part : {"content.xml", "styles.xml", "meta.xml"}) {
    xml += std::string(" <manifest:file-entry manifest:full-path=\"") + part +
           "\" manifest:media-type=\"text/xml\"/>\n";
  }
  return xml + "</manifest:manifest>\n";
}

}  // namespace

// The base class is built before the members, so it reads options.decode before options is moved
// from; later code has to use options_.
OdtExporter::OdtExporter(ByteOutput &output, ExportOptions options)
    : DocumentFlow(options.decode), output_(output), options_(std::move(options)) {
  body_ = std::make_unique<DeflateSpool>(options_.temporaryDirectory);
  if (!body_->ok()) Fail(body_->error());
}

void OdtExporter::SpoolIfFull() {
  if (xml_.size() < kSpoolThreshold) return;
  if (!body_->Write(xml_)) Fail(body_->error());
  // Emptied after a failed write too, so memory use stays bounded.
  xml_.clear();
}

void OdtExporter::BeginParagraph(const ExportParagraphFormat &format) {
  // Plain paragraphs use the named style directly and take neither a number nor an automatic
  // style.
  if (format.IsPlain()) {
    xml_ += "<text:p text:style-name=\"Standard\">";
  } else {
    int number = 0;
    // The whole format is the key, so paragraphs of equal format share one style.
    if (const auto at = paragraphStyles_.find(format); at != paragraphStyles_.end()) {
      number = at->second;
    } else {
      // The count only goes up, even after the map has been emptied, so no style name is given
      // twice.
      number = ++paragraphStyleCount_;
      AddParagraphStyle(number, format);
    }
    xml_ += "<text:p text:style-name=\"P";
    AppendDecimal(xml_, number);
    xml_ += "\">";
  }
  // These describe the open paragraph alone; spaces or a span carried over would put markup in the
  // wrong one.
  spanStyle_ = 0;
  pendingSpaces_ = 0;
  afterText_ = false;
}

// For spaces still counted when a span or paragraph ends, where no later character in Text can
// bring them out.
void OdtExporter::WriteSpaces() {
  if (pendingSpaces_ == 0) return;
  char spaces[kMaxSpacesBytes];
  xml_.append(spaces, static_cast<size_t>(PutSpaces(spaces, pendingSpaces_, afterText_) - spaces));
  pendingSpaces_ = 0;
  // A space now stands last, so one that follows would collapse if written as itself.
  afterText_ = false;
}

// The spaces come before the end tag, so trailing ones keep the span's look, such as an underline.
// afterText_ is cleared even when no span was open, because the next text starts a new node.
void OdtExporter::CloseSpan() {
  WriteSpaces();
  if (spanStyle_ != 0) xml_ += "</text:span>";
  spanStyle_ = 0;
  afterText_ = false;
}

// Spaces at the end of a call stay counted, since the next call may add more in the same style.
// For "a", three spaces and "b", the first space is written as itself and the other two are
// counted until b brings them out: a, a space, <text:s text:c="2"/>, b.
void OdtExporter::Text(TextStyle style, std::u32string_view text) {
  if (style != spanStyle_) {
    CloseSpan();
    // Plain text stands directly in the paragraph, so style 0 only closes the span before it.
    if (style != 0) {
      const uint32_t number = TextStyleNumber(style);
      xml_ += "<text:span text:style-name=\"T";
      AppendDecimal(xml_, number);
      xml_ += "\">";
      // Tells WriteContentHead to define this style; without the mark the span would name a style
      // that does not exist.
      textStyleUsed_[number] = true;
      spanStyle_ = style;
    }
  }
  // Made in pieces on the stack, each appended at once.
  const XmlEscaper escaper;
  // The flush test comes after each character, so the extra room has to take the spaces before it
  // and the character itself.
  char piece[kPieceBytes + kMaxSpacesBytes + XmlEscaper::kRoom];
  char *p = piece;
  // Locals, as the writes through p might otherwise change the members.
  size_t pendingSpaces = pendingSpaces_;
  bool afterText = afterText_;
  for (const char32_t c : text) {
    // A space stands as itself only right after other text, so one there
    // is written at once, and those after it are counted; with no spaces
    // counted, most characters take the first branch.
    if (XmlEscaper::IsCommon(c) && (afterText || (c != U' ' && pendingSpaces == 0))) {
      p = escaper.PutCommon(p, c);
      afterText = c != U' ';
    } else if (c == U' ') {
      ++pendingSpaces;
    } else {
      // Reached by tabs, by characters that are not common, and by common ones with spaces
      // waiting. The spaces have to go out first to keep their place.
      if (pendingSpaces != 0) {
        p = PutSpaces(p, pendingSpaces, afterText);
        pendingSpaces = 0;
        afterText = false;
      }
      if (c == U'\t') {
        p = PutBytes(p, "<text:tab/>");
        afterText = false;
      } else {
        // A character may produce no output. Then the end equals p and the flag stays as it was,
        // so a space after it is not taken to follow text.
        char *const end = escaper.Put(p, c);
        afterText |= end != p;
        p = end;
      }
    }
    if (p >= piece + kPieceBytes) {
      xml_.append(piece, static_cast<size_t>(p - piece));
      p = piece;
    }
  }
  // Put back before the call ends, as CloseSpan and the next Text go by the members.
  pendingSpaces_ = pendingSpaces;
  afterText_ = afterText;
  xml_.append(piece, static_cast<size_t>(p - piece));
  SpoolIfFull();
}

// CloseSpan comes first, as it also writes the paragraph's trailing spaces.
void OdtExporter::EndParagraph() {
  CloseSpan();
  xml_ += "</text:p>\n";
  SpoolIfFull();
}

// Remembers the format for later paragraphs and writes its style at once, so the map serves only
// for sharing and can be emptied at any time.
void OdtExporter::AddParagraphStyle(int number, const ExportParagraphFormat &format) {
  // A map node and its stops, give or take the allocator's own overhead.
  const size_t formatBytes =
      sizeof(format) + 4 * sizeof(void *) + format.tabStops.size() * sizeof(ExportTabStop);
  // Past 1 MiB everything remembered is dropped. A format seen again afterwards gets a new number
  // and a second, equal style, which costs some output but keeps memory bounded; names already
  // used in the body stay defined.
  if (rememberedFormatBytes_ + formatBytes > kRememberedFormatBudget) {
    paragraphStyles_.clear();
    rememberedFormatBytes_ = 0;
  }
  paragraphStyles_.emplace(format, number);
  rememberedFormatBytes_ += formatBytes;
  stylesXml_ += ParagraphStyleXml(number, format);
  if (stylesXml_.size() < kSpoolThreshold) return;
  // Made on first need, so a null styles_ tells WriteContentHead that all the paragraph styles are
  // still in stylesXml_.
  if (!styles_) {
    styles_ = std::make_unique<DeflateSpool>(options_.temporaryDirectory);
    if (!styles_->ok()) Fail(styles_->error());
  }
  if (!styles_->Write(stylesXml_)) Fail(styles_->error());
  stylesXml_.clear();
}

// content.xml up to its body: the automatic styles, the spooled ones first.
bool OdtExporter::WriteContentHead(ZipArchive &zip) {
  std::string head = std::string(kXmlDeclaration) + "<office:document-content" + kNamespaces +
                     ">\n<office:automatic-styles>\n";
  if (styles_) {
    // The head has to be in the zip before the splice, which writes there directly and would
    // otherwise come ahead of it.
    if (!zip.Write(head)) return Fail(zip.error());
    head.clear();
    // Either side can fail: the spool's error is reported if it has one, the zip's if not.
    if (!styles_->SpliceInto(zip)) return Fail(styles_->ok() ? zip.error() : styles_->error());
  }
  // What was not spooled, which is everything when styles_ is null. The buffer is emptied after
  // each spool write, so no style appears twice.
  head += stylesXml_;
  // Starts at 1 because number 0 is plain text, which gets no span.
  for (uint32_t number = 1; number < textStyleUsed_.size(); ++number) {
    if (textStyleUsed_[number]) head += TextStyleXml(StyleOfNumber(number));
  }
  head += "</office:automatic-styles>\n<office:body>\n<office:text>\n";
  return zip.Write(head) || Fail(zip.error());
}

void OdtExporter::EndDocument() {
  // The last markup is below the threshold and still in xml_; it must reach the spool before the
  // splice.
  if (!body_->Write(xml_)) {
    Fail(body_->error());
    return;
  }
  xml_.clear();
  ZipArchive zip(options_.temporaryDirectory);
  // The mimetype comes first and uncompressed, so that a reader finds it at
  // a fixed offset.
  zip.BeginEntry("mimetype", ZipArchive::Method::kStored);
  zip.Write(kMimeType);
  zip.BeginEntry("content.xml", ZipArchive::Method::kDeflated);
  // Stops here on failure, as the error has already been reported inside.
  if (!WriteContentHead(zip)) return;
  // Follows the head in the same entry, right after the opening office:text tag; the end tags come
  // next.
  if (!body_->SpliceInto(zip)) {
    Fail(body_->ok() ? zip.error() : body_->error());
    return;
  }
  zip.Write("</office:text>\n</office:body>\n</office:document-content>\n");
  zip.BeginEntry("styles.xml", ZipArchive::Method::kDeflated);
  // The margins are asked for now that the whole document has been read.
  zip.Write(StylesXml(margins()));
  zip.BeginEntry("meta.xml", ZipArchive::Method::kDeflated);
  zip.Write(MetaXml(options_));
  zip.BeginEntry("META-INF/manifest.xml", ZipArchive::Method::kDeflated);
  zip.Write(ManifestXml());
  // Nothing reaches output_ before this copy, so a return above leaves it untouched.
  if (!zip.CopyTo(output_)) Fail(zip.error());
}

}  // namespace wmhost
