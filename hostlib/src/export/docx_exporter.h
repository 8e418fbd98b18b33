// The document as an Office Open XML word-processing document (.docx): a zip
// holding [Content_Types].xml, the package relationships, word/document.xml,
// word/styles.xml, word/settings.xml and docProps/core.xml and app.xml.
//
// word/document.xml is streamed into the zip as the document is read: its
// paragraphs carry their format and their runs' looks directly.  Tab stop
// positions are measured from the page margin, as the document gives them.
// A stop aligned on a character becomes a decimal stop, which aligns on the
// decimal symbol only.  The settings name the character of the first such
// stop as the document's decimal symbol; readers may align on their own
// (LibreOffice aligns on the point whatever the settings say), and a stop
// aligned on any other character aligns on the symbol too.
#ifndef WORDMARC_HOST_EXPORT_DOCX_EXPORTER_H
#define WORDMARC_HOST_EXPORT_DOCX_EXPORTER_H

#include <array>
#include <memory>
#include <string>

#include "common/sink.h"
#include "export/document_flow.h"
#include "export/export_options.h"
#include "export/zip_archive.h"

namespace wmhost {

class DocxExporter final : public DocumentFlow {
 public:
  static constexpr uint32_t kRunLookCount = 7;  // the looks a run's properties combine

  // The finished document goes to output at Finish, whole, unless failed().
  DocxExporter(ByteOutput &output, ExportOptions options);

 protected:
  void BeginParagraph(const ExportParagraphFormat &format) override;
  void Text(TextStyle style, std::u32string_view text) override;
  void EndParagraph() override;
  void EndDocument() override;
  bool AlignsOn(char32_t c) const override;

 private:
  void WriteIfFull();
  void CloseText();
  void CloseRun();
  // "<w:r>" and the properties of a run in style, made once for each style.
  const std::string &RunStart(TextStyle style);

  ByteOutput &output_;
  ExportOptions options_;
  std::unique_ptr<ZipArchive> zip_;
  std::string xml_;  // document.xml not yet written to the zip

  // Within a paragraph.
  bool runOpen_ = false;
  uint32_t runStyle_ = 0;
  bool textOpen_ = false;  // a <w:t> is open

  std::array<std::string, 1u << kRunLookCount> runStarts_;  // by the looks' bits; empty: not made
};

}  // namespace wmhost

#endif
