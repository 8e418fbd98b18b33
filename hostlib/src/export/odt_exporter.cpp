#include "export/odt_exporter.h"

#include <iterator>

#include "common/markup_escape.h"
#include "common/units.h"
#include "export/page_setup.h"
#include "export/zip_archive.h"

namespace wmhost {
namespace {

constexpr size_t kSpoolThreshold = 1u << 16;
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
    " office:version=\"1.2\"";

// Automatic text styles are numbered by the looks they combine, a bit of the
// number for each look in this order.
constexpr TextStyle kNumberedLooks[] = {kStyleBold,   kStyleUnderline, kStyleItalic, kStyleOutlined,
                                        kStyleRaised, kStyleLowered,   kStyleRegion};
static_assert(std::size(kNumberedLooks) == OdtExporter::kNumberedLookCount);

uint32_t TextStyleNumber(TextStyle style) {
  uint32_t number = 0;
  for (size_t i = 0; i < std::size(kNumberedLooks); ++i) {
    if ((style & kNumberedLooks[i]) != 0) number |= 1u << i;
  }
  return number;
}

TextStyle StyleOfNumber(uint32_t number) {
  TextStyle style = 0;
  for (size_t i = 0; i < std::size(kNumberedLooks); ++i) {
    if ((number & 1u << i) != 0) style |= kNumberedLooks[i];
  }
  return style;
}

std::string TextStyleName(TextStyle style) { return "T" + std::to_string(TextStyleNumber(style)); }

std::string Escaped(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) AppendXmlEscaped(out, c);
  return out;
}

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
        xml += " style:type=\"char\" style:char=\"" + Escaped({&stop.alignChar, 1}) + "\"";
        break;
    }
    if (stop.leader != 0) {
      xml +=
          stop.leader == U'.' ? " style:leader-style=\"dotted\"" : " style:leader-style=\"solid\"";
      xml += " style:leader-text=\"" + Escaped({&stop.leader, 1}) + "\"";
    }
    xml += "/>";
  }
  return xml.empty() ? xml : "<style:tab-stops>" + xml + "</style:tab-stops>";
}

std::string ParagraphStyleXml(int number, const ExportParagraphFormat &format) {
  std::string xml = "<style:style style:name=\"P" + std::to_string(number) +
                    "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
                    "<style:paragraph-properties";
  if (format.indentTwips != 0)
    xml += " fo:margin-left=\"" + TwipsAsPoints(format.indentTwips) + "\"";
  if (format.spacingTwips != kSingleSpacingTwips) {
    xml += " fo:line-height=\"" + SpacingAsPercent(format.spacingTwips) + "\"";
  }
  if (format.pageBreakBefore) xml += " fo:break-before=\"page\"";
  const std::string stops = TabStopsXml(format);
  xml += stops.empty() ? "/>" : ">" + stops + "</style:paragraph-properties>";
  return xml + "</style:style>\n";
}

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
  if ((style & kStyleRaised) != 0) {
    properties += " style:text-position=\"super 58%\"";
  } else if ((style & kStyleLowered) != 0) {
    properties += " style:text-position=\"sub 58%\"";
  }
  if ((style & kStyleRegion) != 0) {
    properties += std::string(" fo:background-color=\"#") + kShadingColor + "\"";
  }
  return "<style:style style:name=\"" + TextStyleName(style) +
         "\" style:family=\"text\"><style:text-properties" + properties + "/></style:style>\n";
}

std::string StylesXml() {
  const std::string margin = TwipsAsPoints(kPageMarginTwips);
  return std::string(kXmlDeclaration) + "<office:document-styles" + kNamespaces +
         ">\n<office:font-face-decls><style:font-face style:name=\"" + kFontName +
         "\" svg:font-family=\"'" + kFontName +
         "'\" style:font-family-generic=\"modern\" style:font-pitch=\"fixed\"/>"
         "</office:font-face-decls>\n<office:styles>\n"
         "<style:default-style style:family=\"paragraph\"><style:paragraph-properties"
         " style:tab-stop-distance=\"" +
         TwipsAsPoints(kDefaultTabTwips) + "\"/><style:text-properties style:font-name=\"" +
         kFontName + "\" fo:font-size=\"" + std::to_string(kFontSizePoints) +
         "pt\" style:font-name-asian=\"" + kFontName + "\" style:font-size-asian=\"" +
         std::to_string(kFontSizePoints) + "pt\" style:font-name-complex=\"" + kFontName +
         "\" style:font-size-complex=\"" + std::to_string(kFontSizePoints) +
         "pt\"/></style:default-style>\n"
         "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>\n"
         "</office:styles>\n<office:automatic-styles><style:page-layout style:name=\"pm1\">"
         "<style:page-layout-properties fo:page-width=\"" +
         TwipsAsPoints(kPageWidthTwips) + "\" fo:page-height=\"" + TwipsAsPoints(kPageHeightTwips) +
         "\" style:print-orientation=\"portrait\" fo:margin-top=\"" + margin +
         "\" fo:margin-bottom=\"" + margin + "\" fo:margin-left=\"" + margin +
         "\" fo:margin-right=\"" + margin +
         "\"/></style:page-layout></office:automatic-styles>\n"
         "<office:master-styles><style:master-page style:name=\"Standard\""
         " style:page-layout-name=\"pm1\"/></office:master-styles>\n</office:document-styles>\n";
}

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
                    " manifest:version=\"1.2\">\n"
                    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
                    " manifest:media-type=\"" +
                    kMimeType + "\"/>\n";
  for (const char *part : {"content.xml", "styles.xml", "meta.xml"}) {
    xml += std::string(" <manifest:file-entry manifest:full-path=\"") + part +
           "\" manifest:media-type=\"text/xml\"/>\n";
  }
  return xml + "</manifest:manifest>\n";
}

}  // namespace

OdtExporter::OdtExporter(ByteOutput &output, ExportOptions options)
    : DocumentFlow(options.decode), output_(output), options_(std::move(options)) {
  body_ = std::make_unique<DeflateSpool>(options_.temporaryDirectory);
  if (!body_->ok()) Fail(body_->error());
}

void OdtExporter::SpoolIfFull() {
  if (xml_.size() < kSpoolThreshold) return;
  if (!body_->Write(xml_)) Fail(body_->error());
  xml_.clear();
}

void OdtExporter::BeginParagraph(const ExportParagraphFormat &format) {
  if (format.IsPlain()) {
    xml_ += "<text:p text:style-name=\"Standard\">";
  } else {
    const auto [at, added] =
        paragraphStyles_.emplace(format, static_cast<int>(paragraphStyles_.size()) + 1);
    xml_ += "<text:p text:style-name=\"P" + std::to_string(at->second) + "\">";
  }
  spanStyle_ = 0;
  pendingSpaces_ = 0;
  afterText_ = false;
}

void OdtExporter::WriteSpaces() {
  if (pendingSpaces_ == 0) return;
  size_t rest = pendingSpaces_;
  if (afterText_) {
    xml_.push_back(' ');
    --rest;
  }
  if (rest == 1) xml_ += "<text:s/>";
  if (rest > 1) xml_ += "<text:s text:c=\"" + std::to_string(rest) + "\"/>";
  pendingSpaces_ = 0;
  afterText_ = false;
}

void OdtExporter::CloseSpan() {
  WriteSpaces();
  if (spanStyle_ != 0) xml_ += "</text:span>";
  spanStyle_ = 0;
  afterText_ = false;
}

void OdtExporter::Text(TextStyle style, std::u32string_view text) {
  if (style != spanStyle_) {
    CloseSpan();
    if (style != 0) {
      xml_ += "<text:span text:style-name=\"" + TextStyleName(style) + "\">";
      textStyleUsed_[TextStyleNumber(style)] = true;
      spanStyle_ = style;
    }
  }
  for (char32_t c : text) {
    if (c == U' ') {
      ++pendingSpaces_;
      continue;
    }
    WriteSpaces();
    if (c == U'\t') {
      xml_ += "<text:tab/>";
      afterText_ = false;
      continue;
    }
    const size_t before = xml_.size();
    AppendXmlEscaped(xml_, c);
    if (xml_.size() != before) afterText_ = true;
  }
  SpoolIfFull();
}

void OdtExporter::EndParagraph() {
  CloseSpan();
  xml_ += "</text:p>\n";
  SpoolIfFull();
}

std::string OdtExporter::AutomaticStyles() const {
  std::vector<const ExportParagraphFormat *> byNumber(paragraphStyles_.size());
  for (const auto &[format, number] : paragraphStyles_) byNumber[number - 1] = &format;
  std::string xml = "<office:automatic-styles>\n";
  for (size_t i = 0; i < byNumber.size(); ++i) {
    xml += ParagraphStyleXml(static_cast<int>(i) + 1, *byNumber[i]);
  }
  for (uint32_t number = 1; number < textStyleUsed_.size(); ++number) {
    if (textStyleUsed_[number]) xml += TextStyleXml(StyleOfNumber(number));
  }
  return xml + "</office:automatic-styles>\n";
}

void OdtExporter::EndDocument() {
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
  zip.Write(std::string(kXmlDeclaration) + "<office:document-content" + kNamespaces + ">\n" +
            AutomaticStyles() + "<office:body>\n<office:text>\n");
  if (!body_->Replay([&zip](std::string_view bytes) { return zip.Write(bytes); })) {
    Fail(body_->ok() ? zip.error() : body_->error());
    return;
  }
  zip.Write("</office:text>\n</office:body>\n</office:document-content>\n");
  zip.BeginEntry("styles.xml", ZipArchive::Method::kDeflated);
  zip.Write(StylesXml());
  zip.BeginEntry("meta.xml", ZipArchive::Method::kDeflated);
  zip.Write(MetaXml(options_));
  zip.BeginEntry("META-INF/manifest.xml", ZipArchive::Method::kDeflated);
  zip.Write(ManifestXml());
  if (!zip.CopyTo(output_)) Fail(zip.error());
}

}  // namespace wmhost
