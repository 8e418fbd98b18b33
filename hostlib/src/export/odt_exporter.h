// The document as an OpenDocument text (.odt): a zip holding mimetype
// (first, stored), content.xml, styles.xml, meta.xml and the manifest.
//
// content.xml declares its paragraph and text styles before the body, and
// the flow learns them only as it goes, so the body is spooled, deflated as
// the entry is, in a temporary file and spliced in after the styles when
// the document ends.
// Paragraph formats become automatic paragraph styles (P1, P2, ... in order
// of first use), written out as they are met and spooled like the body once
// they outgrow a buffer, so that a document of many formats holds none of
// them in memory.  The formats met are remembered to share a style up to a
// fixed budget; past it the memory starts afresh and a format met again
// gets a style of its own, alike in all but its name.  Run styles become automatic text styles
// named after their style bits (T1 bold, T4 italic, ...).  Tab stop positions are written relative
// to the paragraph's indent, as OpenDocument measures them; stops at or left of the indent, which
// no tab can reach, are left out.
#ifndef WORDMARC_HOST_EXPORT_ODT_EXPORTER_H
#define WORDMARC_HOST_EXPORT_ODT_EXPORTER_H

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/sink.h"
#include "export/deflate_spool.h"
#include "export/document_flow.h"
#include "export/export_options.h"

namespace wmhost {

class ZipArchive;

class OdtExporter final : public DocumentFlow {
 public:
  static constexpr uint32_t kNumberedLookCount = 7;  // see TextStyleNumber

  // The finished document goes to output at Finish, whole, unless failed().
  OdtExporter(ByteOutput &output, ExportOptions options);

 protected:
  void BeginParagraph(const ExportParagraphFormat &format) override;
  void Text(TextStyle style, std::u32string_view text) override;
  void EndParagraph() override;
  void EndDocument() override;

 private:
  void SpoolIfFull();
  void WriteSpaces();
  void CloseSpan();
  void AddParagraphStyle(int number, const ExportParagraphFormat &format);
  bool WriteContentHead(ZipArchive &zip);

  ByteOutput &output_;
  ExportOptions options_;
  std::unique_ptr<DeflateSpool> body_;
  std::string xml_;  // body text not yet spooled

  std::map<ExportParagraphFormat, int> paragraphStyles_;  // format -> number, within the budget
  size_t rememberedFormatBytes_ = 0;                      // what paragraphStyles_ holds, roughly
  int paragraphStyleCount_ = 0;
  std::string stylesXml_;                 // paragraph styles not yet spooled
  std::unique_ptr<DeflateSpool> styles_;  // made once stylesXml_ first outgrows its buffer
  std::array<bool, 1u << kNumberedLookCount> textStyleUsed_{};  // by style number

  // Within a paragraph.
  uint32_t spanStyle_ = 0;  // 0: no span open
  // Spaces not yet written; a space only stands as itself right after
  // other text in the same text node, since OpenDocument collapses the rest.
  size_t pendingSpaces_ = 0;
  bool afterText_ = false;
};

}  // namespace wmhost

#endif
