// The document as an OpenDocument text (.odt): a zip holding mimetype
// (first, stored), content.xml, styles.xml, meta.xml and the manifest.
//
// content.xml declares its paragraph and text styles before the body, and
// the flow learns them only as it goes, so the body is spooled, compressed,
// in a temporary file and written after the styles when the document ends.
// Paragraph formats become automatic paragraph styles (P1, P2, ... in order
// of first use); run styles become automatic text styles named after their
// style bits (T1 bold, T4 italic, ...).  Tab stop positions are written
// relative to the paragraph's indent, as OpenDocument measures them; stops
// at or left of the indent, which no tab can reach, are left out.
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
  std::string AutomaticStyles() const;

  ByteOutput &output_;
  ExportOptions options_;
  std::unique_ptr<DeflateSpool> body_;
  std::string xml_;  // body text not yet spooled

  std::map<ExportParagraphFormat, int> paragraphStyles_;        // format -> number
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
