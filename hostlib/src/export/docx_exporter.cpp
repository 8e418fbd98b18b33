#include "export/docx_exporter.h"

#include "common/markup_escape.h"
#include "common/units.h"
#include "export/page_setup.h"

namespace wmhost {
namespace {

constexpr size_t kWriteThreshold = 1u << 16;

constexpr const char *kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char *kMainNamespace =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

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
    "<Override PartName=\"/docProps/core.xml\""
    " ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>\n";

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
    "</Relationships>\n";

std::string Twips(int64_t twips) { return std::to_string(twips); }

// The leaders a word processor offers; any other character becomes dots.
const char *LeaderName(char32_t leader) {
  switch (leader) {
    case U'-': return "hyphen";
    case U'_': return "underscore";
    case U'\u00B7': return "middleDot";
    default: return "dot";
  }
}

std::string ParagraphPropertiesXml(const ExportParagraphFormat &format) {
  // Children in the order the schema gives them.
  std::string xml;
  if (format.pageBreakBefore) xml += "<w:pageBreakBefore/>";
  if (!format.tabStops.empty()) {
    xml += "<w:tabs>";
    for (const ExportTabStop &stop : format.tabStops) {
      const char *alignment = "left";
      if (stop.alignment == ExportTabStop::Alignment::kCharacter) alignment = "decimal";
      if (stop.alignment == ExportTabStop::Alignment::kRight) alignment = "right";
      xml += std::string("<w:tab w:val=\"") + alignment + "\"";
      if (stop.leader != 0) xml += std::string(" w:leader=\"") + LeaderName(stop.leader) + "\"";
      xml += " w:pos=\"" + Twips(stop.positionTwips) + "\"/>";
    }
    xml += "</w:tabs>";
  }
  if (format.spacingTwips != kSingleSpacingTwips) {
    // In "auto" spacing 240 is one line: the twips of the module's spacing.
    xml += "<w:spacing w:line=\"" + Twips(format.spacingTwips) + "\" w:lineRule=\"auto\"/>";
  }
  if (format.indentTwips != 0) xml += "<w:ind w:left=\"" + Twips(format.indentTwips) + "\"/>";
  return xml.empty() ? xml : "<w:pPr>" + xml + "</w:pPr>";
}

std::string RunPropertiesXml(TextStyle style) {
  // Children in the order the schema gives them.
  std::string xml;
  if ((style & kStyleBold) != 0) xml += "<w:b/>";
  if ((style & kStyleItalic) != 0) xml += "<w:i/>";
  if ((style & kStyleOutlined) != 0) xml += "<w:outline/>";
  if ((style & kStyleUnderline) != 0) xml += "<w:u w:val=\"single\"/>";
  if ((style & kStyleRegion) != 0) {
    xml +=
        std::string("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"") + kShadingColor + "\"/>";
  }
  if ((style & kStyleRaised) != 0) {
    xml += "<w:vertAlign w:val=\"superscript\"/>";
  } else if ((style & kStyleLowered) != 0) {
    xml += "<w:vertAlign w:val=\"subscript\"/>";
  }
  return xml.empty() ? xml : "<w:rPr>" + xml + "</w:rPr>";
}

std::string StylesXml() {
  const std::string font = kFontName;
  const std::string halfPoints = std::to_string(kFontSizePoints * 2);
  return std::string(kXmlDeclaration) + "<w:styles" + kMainNamespace +
         "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" +
         font + "\" w:eastAsia=\"" + font + "\" w:cs=\"" + font + "\"/><w:sz w:val=\"" +
         halfPoints + "\"/><w:szCs w:val=\"" + halfPoints +
         "\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"" +
         Twips(kSingleSpacingTwips) +
         "\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
         "<w:name w:val=\"Normal\"/><w:qFormat/></w:style></w:styles>\n";
}

std::string SettingsXml(char32_t decimalSymbol) {
  std::string symbol;
  AppendXmlEscaped(symbol, decimalSymbol);
  return std::string(kXmlDeclaration) + "<w:settings" + kMainNamespace +
         "><w:defaultTabStop w:val=\"" + Twips(kDefaultTabTwips) + "\"/><w:decimalSymbol w:val=\"" +
         symbol + "\"/><w:listSeparator w:val=\"" + (decimalSymbol == U',' ? ";" : ",") +
         "\"/></w:settings>\n";
}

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

DocxExporter::DocxExporter(ByteOutput &output, ExportOptions options)
    : DocumentFlow(options.decode), output_(output), options_(std::move(options)) {
  zip_ = std::make_unique<ZipArchive>(options_.temporaryDirectory);
  zip_->BeginEntry("[Content_Types].xml", ZipArchive::Method::kDeflated);
  zip_->Write(std::string(kXmlDeclaration) + kContentTypes);
  zip_->BeginEntry("_rels/.rels", ZipArchive::Method::kDeflated);
  zip_->Write(std::string(kXmlDeclaration) + kPackageRelationships);
  zip_->BeginEntry("word/document.xml", ZipArchive::Method::kDeflated);
  xml_ = std::string(kXmlDeclaration) + "<w:document" + kMainNamespace + "><w:body>\n";
  if (!zip_->ok()) Fail(zip_->error());
}

void DocxExporter::WriteIfFull() {
  if (xml_.size() < kWriteThreshold) return;
  if (!zip_->Write(xml_)) Fail(zip_->error());
  xml_.clear();
}

void DocxExporter::BeginParagraph(const ExportParagraphFormat &format) {
  for (const ExportTabStop &stop : format.tabStops) {
    if (decimalSymbol_ == 0 && stop.alignment == ExportTabStop::Alignment::kCharacter) {
      decimalSymbol_ = stop.alignChar;
    }
  }
  xml_ += "<w:p>" + ParagraphPropertiesXml(format);
  runOpen_ = false;
  textOpen_ = false;
}

void DocxExporter::CloseText() {
  if (textOpen_) xml_ += "</w:t>";
  textOpen_ = false;
}

void DocxExporter::CloseRun() {
  CloseText();
  if (runOpen_) xml_ += "</w:r>";
  runOpen_ = false;
}

void DocxExporter::Text(TextStyle style, std::u32string_view text) {
  if (!runOpen_ || style != runStyle_) {
    CloseRun();
    xml_ += "<w:r>" + RunPropertiesXml(style);
    runOpen_ = true;
    runStyle_ = style;
  }
  for (char32_t c : text) {
    if (c == U'\t') {
      CloseText();
      xml_ += "<w:tab/>";
      continue;
    }
    if (!IsXmlTextCharacter(c)) continue;
    if (!textOpen_) {
      xml_ += "<w:t xml:space=\"preserve\">";
      textOpen_ = true;
    }
    AppendXmlEscaped(xml_, c);
  }
  WriteIfFull();
}

void DocxExporter::EndParagraph() {
  CloseRun();
  xml_ += "</w:p>\n";
  WriteIfFull();
}

void DocxExporter::EndDocument() {
  xml_ += "<w:sectPr><w:pgSz w:w=\"" + Twips(kPageWidthTwips) + "\" w:h=\"" +
          Twips(kPageHeightTwips) + "\"/><w:pgMar w:top=\"" + Twips(kPageMarginTwips) +
          "\" w:right=\"" + Twips(kPageMarginTwips) + "\" w:bottom=\"" + Twips(kPageMarginTwips) +
          "\" w:left=\"" + Twips(kPageMarginTwips) +
          "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>\n</w:body></w:document>\n";
  zip_->Write(xml_);
  xml_.clear();
  zip_->BeginEntry("word/_rels/document.xml.rels", ZipArchive::Method::kDeflated);
  zip_->Write(std::string(kXmlDeclaration) + kDocumentRelationships);
  zip_->BeginEntry("word/styles.xml", ZipArchive::Method::kDeflated);
  zip_->Write(StylesXml());
  zip_->BeginEntry("word/settings.xml", ZipArchive::Method::kDeflated);
  zip_->Write(SettingsXml(decimalSymbol_ != 0 ? decimalSymbol_ : U'.'));
  zip_->BeginEntry("docProps/core.xml", ZipArchive::Method::kDeflated);
  zip_->Write(CoreXml(options_));
  zip_->BeginEntry("docProps/app.xml", ZipArchive::Method::kDeflated);
  zip_->Write(AppXml(options_));
  if (!zip_->CopyTo(output_)) Fail(zip_->error());
}

}  // namespace wmhost
