#include "export/document_flow.h"

#include <algorithm>

#include "export/xml_text.h"

namespace wmhost {
namespace {

// Attribute codes and the run style each gives.
struct AttributeStyle {
  int32_t code;
  uint32_t style;
};
constexpr AttributeStyle kAttributeStyles[] = {
    {SO_ATTRIBUTE_BOLD, kRunBold},     {SO_ATTRIBUTE_UNDERLINE, kRunUnderline},
    {SO_ATTRIBUTE_ITALIC, kRunItalic}, {SO_ATTRIBUTE_OUTLINED, kRunOutlined},
    {SO_ATTRIBUTE_RAISED, kRunRaised}, {SO_ATTRIBUTE_LOWERED, kRunLowered},
};

uint32_t AttributeBit(int32_t code) { return code >= 0 && code < 32 ? 1u << code : 0; }

}  // namespace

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

uint32_t DocumentFlow::CurrentRunStyle() const {
  uint32_t style = region_ ? uint32_t{kRunShaded} : 0;
  for (const AttributeStyle &a : kAttributeStyles) {
    if ((attributes_ & AttributeBit(a.code)) != 0) style |= a.style;
  }
  return style;
}

void DocumentFlow::Append(char32_t c) {
  if (!hasContent_) {
    hasContent_ = true;
    format_.indentTwips = indentTwips_;
    format_.spacingTwips = spacingTwips_;
  }
  if (c == U'\t') {
    hasTab_ = true;
    stopsAtLastTab_ = tabStops_;
  }
  const uint32_t style = CurrentRunStyle();
  if (held_.empty() || held_.back().style != style) held_.push_back({style, {}});
  held_.back().text.push_back(c);
  if (++heldCharacters_ >= kMaxHeldCharacters) WriteHeld();
}

void DocumentFlow::WriteHeld() {
  if (failed()) return;
  if (!begun_) {
    begun_ = true;
    if (!hasContent_) {
      format_.indentTwips = indentTwips_;
      format_.spacingTwips = spacingTwips_;
    }
    format_.tabStops = hasTab_ ? stopsAtLastTab_ : tabStops_;
    format_.pageBreakBefore = pageBreakPending_;
    pageBreakPending_ = false;
    BeginParagraph(format_);
  }
  for (const HeldRun &run : held_) Text(run.style, run.text);
  held_.clear();
  heldCharacters_ = 0;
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

void DocumentFlow::TabStop(const TabStopRecord &stop) {
  if (stop.tabPosition <= 0 || stop.tabPosition > kMaxTabPositionTwips) return;
  const auto decode = [this](int32_t byte) {
    return byte >= 0 && byte < static_cast<int32_t>(decode_.size())
               ? decode_[static_cast<size_t>(byte)]
               : char32_t{0};
  };
  ExportTabStop exported;
  exported.positionTwips = stop.tabPosition;
  if (stop.kind == SO_TAB_ALIGNED) {
    exported.alignChar = decode(stop.alignChar);
    exported.alignment = exported.alignChar != 0 ? ExportTabStop::Alignment::kCharacter
                                                 : ExportTabStop::Alignment::kRight;
  }
  const char32_t leader = decode(stop.leaderChar);
  exported.leader = leader == U' ' ? 0 : leader;
  incomingStops_.push_back(exported);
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

void DocumentFlow::Spacing(int32_t mode, int32_t twips, int32_t, int32_t) {
  if (mode == SO_SPACING_TWIPS) spacingTwips_ = twips > 0 ? twips : kSingleSpacingTwips;
}

void DocumentFlow::Property(int32_t selector, int32_t a, int32_t b, int32_t) {
  switch (selector) {
    case SO_PROPERTY_ATTRIBUTE:
      attributes_ =
          b != SO_ATTRIBUTE_CLOSE ? attributes_ | AttributeBit(a) : attributes_ & ~AttributeBit(a);
      break;
    case SO_PROPERTY_REGION:
      if (a == SO_REGION_BEGIN) region_ = true;
      if (a == SO_REGION_END) region_ = false;
      break;
    case SO_PROPERTY_INDENT: indentTwips_ = a; break;
    case SO_PROPERTY_TAB_SET_BEGIN: incomingStops_.clear(); break;
    case SO_PROPERTY_TAB_SET_END: {
      tabStops_ = incomingStops_;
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
      break;
    }
  }
}

void DocumentFlow::Finish() {
  if (finished_) return;
  finished_ = true;
  if (hasContent_ || begun_ || pageBreakPending_) CloseParagraph();
  if (!failed()) EndDocument();
}

}  // namespace wmhost
