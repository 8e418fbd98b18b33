#include "export/document_flow.h"

#include <algorithm>

#include "common/markup_escape.h"

namespace wmhost {

DocumentFlow::DocumentFlow(const CharacterDecoder &decode) {
  for (uint32_t byte = 0; byte < decode_.size(); ++byte) {
    // Without a character set, ASCII alone.
    const char32_t c = decode ? decode(byte) : byte >= 0x20 && byte < 0x7F ? byte : 0;
    // 0 marks a byte to drop, which Characters skips.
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

void DocumentFlow::BeginContent() {
  if (hasContent_) return;
  hasContent_ = true;
  ReadMargins();
  format_.indentTwips = indentTwips();
  format_.spacingTwips = ExportSpacingTwips();
  column_ = std::max(indentTwips(), 0) / kTwipsPerColumn;
}

void DocumentFlow::AppendTab() {
  BeginContent();
  Tab();
  // Underline stops at a tab, as in the text output, which has none.
  held_.Append(style() & kExportedStyles & ~kStyleUnderline, U'\t');
  if (held_.size() >= kMaxHeldCharacters) WriteHeld();
}

void DocumentFlow::AppendText(std::u32string_view text) {
  if (text.empty()) return;
  BeginContent();
  const TextStyle style = this->style() & kExportedStyles;
  while (!text.empty()) {
    // Up to the hold's limit, where the held text is written as it was
    // character by character.
    const size_t room = kMaxHeldCharacters - held_.size();
    const std::u32string_view part = text.substr(0, room);
    text.remove_prefix(part.size());
    if (!pending_) {
      column_ += static_cast<int>(part.size());
    } else {
      for (const char32_t c : part) {
        if (pending_->anchor < 0 && c == pending_->stop.alignChar)
          pending_->anchor = pending_->length;
        ++pending_->length;
      }
    }
    held_.Append(style, part);
    if (held_.size() >= kMaxHeldCharacters) WriteHeld();
    if (failed()) return;
  }
}

void DocumentFlow::AddStop(int column, ExportTabStop::Alignment alignment, char32_t alignChar,
                           char32_t leader) {
  // Stops are only taken while the paragraph's format is still to be written.
  if (begun_) return;
  const int64_t position = int64_t{column} * kTwipsPerColumn;
  // A stop past the line's end would put the text beyond the page; without
  // it the word processor wraps the line as any other.
  if (position <= 0 || position > kMaxTabPositionTwips || position >= margins_.LineTwips()) return;
  format_.tabStops.push_back(
      {static_cast<int32_t>(position), alignment,
       alignment == ExportTabStop::Alignment::kCharacter ? alignChar : char32_t{0}, leader});
}

void DocumentFlow::Tab() {
  ResolvePendingTab();
  const TabColumn stop = ruler_.Next(column_);
  char32_t leader = 0;
  for (const auto &[column, fill] : leaders_) {
    if (column == stop.column) {
      leader = fill;
      break;
    }
  }
  if (stop.aligned) {
    pending_ = PendingTab{column_, stop, leader, 0, -1};
    return;
  }
  AddStop(stop.column, ExportTabStop::Alignment::kLeft, 0, leader);
  column_ = stop.column;
}

void DocumentFlow::ResolvePendingTab() {
  if (!pending_) return;
  const PendingTab tab = *pending_;
  pending_.reset();
  const int anchor = tab.anchor < 0 ? tab.length : tab.anchor;
  const int room = tab.stop.column - tab.tabColumn - anchor;
  // At least one space, as the text output keeps.
  const int start = tab.tabColumn + std::max(room, 1);
  using Alignment = ExportTabStop::Alignment;
  if (room < 1) {
    AddStop(start, Alignment::kLeft, 0, 0);
  } else if (tab.stop.alignChar == 0) {
    AddStop(tab.stop.column, Alignment::kRight, 0, tab.leader);
  } else if (AlignsOn(tab.stop.alignChar)) {
    AddStop(tab.stop.column, Alignment::kCharacter, tab.stop.alignChar, tab.leader);
  } else {
    AddStop(start + tab.length, Alignment::kRight, 0, tab.leader);
  }
  column_ = start + tab.length;
}

void DocumentFlow::IndentSet(int32_t twips) {
  if (!hasContent_ || begun_) return;
  const std::u32string &text = held_.text();
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c == U' '; })) {
    // As in the text output: an indent before any text but spaces applies
    // to the paragraph, and the spaces give way to it.
    held_.Clear();
    format_.indentTwips = twips;
    column_ = std::max(twips, 0) / kTwipsPerColumn;
    return;
  }
  // Later in the paragraph: the indent of the lines that follow.
  if (twips <= 0) return;
  const int32_t firstLine = format_.indentTwips + format_.firstLineTwips;
  format_.indentTwips = twips;
  format_.firstLineTwips = firstLine - twips;
}

void DocumentFlow::WriteHeld() {
  if (failed()) return;
  if (!begun_) {
    ResolvePendingTab();
    begun_ = true;
    anyParagraph_ = true;
    if (!hasContent_) {
      format_.indentTwips = indentTwips();
      format_.spacingTwips = ExportSpacingTwips();
    }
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
  pending_.reset();
  column_ = 0;
  format_ = {};
}

void DocumentFlow::Characters(const int32_t *chars, size_t count) {
  // After a failure nothing more is written, and the held text would only grow.
  if (failed()) return;
  // Decoded in pieces on the stack, each appended at once.
  constexpr size_t kPiece = 512;
  char32_t piece[kPiece];
  for (size_t i = 0; i < count;) {
    const size_t end = std::min(count, i + kPiece);
    size_t length = 0;
    for (; i < end; ++i) {
      // The past-end character and anything else beyond a byte has no form.
      const auto byte = static_cast<uint32_t>(chars[i]);
      if (byte >= decode_.size()) continue;
      const char32_t c = decode_[byte];
      piece[length] = c;
      length += c != 0;
    }
    AppendText({piece, length});
  }
}

void DocumentFlow::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB && !failed()) AppendTab();
}

void DocumentFlow::TabSetEnded(const std::vector<TabStopRecord> &stops) {
  const auto decode = [this](int32_t byte) {
    return byte >= 0 && byte < static_cast<int32_t>(decode_.size())
               ? decode_[static_cast<size_t>(byte)]
               : char32_t{0};
  };
  std::vector<TabColumn> columns;
  leaders_.clear();
  for (const TabStopRecord &stop : stops) {
    const bool aligned = stop.kind == SO_TAB_ALIGNED;
    const int column = stop.tabPosition / kTwipsPerColumn;
    columns.push_back({column, aligned, aligned ? decode(stop.alignChar) : char32_t{0}});
    const char32_t leader = decode(stop.leaderChar);
    leaders_.emplace_back(column, leader == U' ' ? 0 : leader);
  }
  // The text output's ruler, so that every tab goes where it goes there.
  ruler_ = TabRuler(std::move(columns));
}

void DocumentFlow::ReadMargins() {
  WmSavedState state;
  if (savedState() != nullptr && savedState()->ReadSavedState(state)) {
    margins_ = DocumentMarginsOf(state);
  }
}

void DocumentFlow::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  // The format record comes before the text; a document of no text has
  // read it by its first break.
  ReadMargins();
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  if (kind != BreakKind::kPage) {
    CloseParagraph();
    return;
  }
  // A page break is not a paragraph: it ends the text before it, if any.
  if (hasContent_ || begun_) CloseParagraph();
  // Two page breaks in a row: an empty page between them; one before
  // anything else: the text output's empty first line, on a page of its own.
  if (pageBreakPending_ || !anyParagraph_) CloseParagraph();
  pageBreakPending_ = true;
}

void DocumentFlow::Finish() {
  if (finished_) return;
  finished_ = true;
  // A page break with nothing after it starts no page.
  if (hasContent_ || begun_) CloseParagraph();
  if (!failed()) EndDocument();
}

}  // namespace wmhost
