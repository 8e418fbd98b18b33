#include "export/document_flow.h"

#include <algorithm>

#include "common/markup_escape.h"

namespace wmhost {

DocumentFlow::DocumentFlow(const CharacterDecoder &decode) {
  for (uint32_t byte = 0; byte < decode_.size(); ++byte) {
    // Without a character set, ASCII alone.
    const char32_t c = decode ? decode(byte) : byte >= 0x20 && byte < 0x7F ? byte : 0;
    decode_[byte] = IsXmlTextCharacter(c) ? c : 0;
  }
}

bool DocumentFlow::Fail(std::string message) {
  if (failure_.empty()) failure_ = std::move(message);
  return false;
}

int32_t DocumentFlow::ExportSpacingTwips() const {
  return spacingTwips() > 0 ? spacingTwips() : kSingleSpacingTwips;
}

void DocumentFlow::Append(char32_t c) {
  if (!hasContent_) {
    hasContent_ = true;
    format_.indentTwips = indentTwips();
    format_.spacingTwips = ExportSpacingTwips();
  }
  if (c == U'\t') {
    hasTab_ = true;
    stopsAtLastTab_ = tabStops_;
  }
  held_.Append(style() & kExportedStyles, c);
  if (held_.size() >= kMaxHeldCharacters) WriteHeld();
}

void DocumentFlow::WriteHeld() {
  if (failed()) return;
  if (!begun_) {
    begun_ = true;
    if (!hasContent_) {
      format_.indentTwips = indentTwips();
      format_.spacingTwips = ExportSpacingTwips();
    }
    format_.tabStops = hasTab_ ? stopsAtLastTab_ : tabStops_;
    format_.pageBreakBefore = pageBreakPending_;
    pageBreakPending_ = false;
    BeginParagraph(format_);
  }
  for (const wmh_text_run &run : held_.runs()) Text(run.style, held_.RunText(run));
  held_.Clear();
}

void DocumentFlow::CloseParagraph() {
  WriteHeld();
  if (!failed()) EndParagraph();
  hasContent_ = false;
  begun_ = false;
  hasTab_ = false;
  format_ = {};
}

void DocumentFlow::Characters(const int32_t *chars, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The past-end character and anything else beyond a byte has no form.
    const int32_t byte = chars[i];
    if (byte < 0 || byte >= static_cast<int32_t>(decode_.size())) continue;
    const char32_t c = decode_[static_cast<size_t>(byte)];
    if (c != 0) Append(c);
  }
}

void DocumentFlow::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB) Append(U'\t');
}

void DocumentFlow::TabSetEnded(const std::vector<TabStopRecord> &stops) {
  const auto decode = [this](int32_t byte) {
    return byte >= 0 && byte < static_cast<int32_t>(decode_.size())
               ? decode_[static_cast<size_t>(byte)]
               : char32_t{0};
  };
  tabStops_.clear();
  for (const TabStopRecord &stop : stops) {
    if (stop.tabPosition <= 0 || stop.tabPosition > kMaxTabPositionTwips) continue;
    ExportTabStop exported;
    exported.positionTwips = stop.tabPosition;
    if (stop.kind == SO_TAB_ALIGNED) {
      exported.alignChar = decode(stop.alignChar);
      exported.alignment = exported.alignChar != 0 ? ExportTabStop::Alignment::kCharacter
                                                   : ExportTabStop::Alignment::kRight;
    }
    const char32_t leader = decode(stop.leaderChar);
    exported.leader = leader == U' ' ? 0 : leader;
    tabStops_.push_back(exported);
  }
  std::stable_sort(tabStops_.begin(), tabStops_.end(),
                   [](const ExportTabStop &x, const ExportTabStop &y) {
                     return x.positionTwips < y.positionTwips;
                   });
  // One stop per position: the first the set gives.
  tabStops_.erase(std::unique(tabStops_.begin(), tabStops_.end(),
                              [](const ExportTabStop &x, const ExportTabStop &y) {
                                return x.positionTwips == y.positionTwips;
                              }),
                  tabStops_.end());
}

void DocumentFlow::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  if (kind != BreakKind::kPage) {
    CloseParagraph();
    return;
  }
  // A page break is not a paragraph: it ends the text before it, if any.
  if (hasContent_ || begun_) CloseParagraph();
  // Two page breaks in a row: an empty page between them.
  if (pageBreakPending_) CloseParagraph();
  pageBreakPending_ = true;
}

void DocumentFlow::Finish() {
  if (finished_) return;
  finished_ = true;
  if (hasContent_ || begun_ || pageBreakPending_) CloseParagraph();
  if (!failed()) EndDocument();
}

}  // namespace wmhost
