// The module's output as a word processor sees a document: paragraphs, each
// with its indent, line spacing, tab stops and whether a page break comes
// before it, holding runs of text in one style.  DocumentFlow is the sink
// part every document exporter shares; an exporter writes what the flow
// hands to its hooks.
//
// What the flow decides, as the text output does:
//  - characters go through the character set; control characters (and
//    anything else XML cannot hold), the past-end character and bytes the
//    set leaves out are dropped; a tab (special 1) is U'\t' in the text;
//    other specials are dropped;
//  - a paragraph ends at each paragraph break, empty or not; a page break
//    ends the text before it and puts a page break before the next
//    paragraph; a page break with nothing after it ends the document, and
//    one before anything else keeps the text output's empty first line;
//  - a paragraph's first line starts on the indent in effect at its first
//    character or tab; an indent the module reports after that is the left
//    indent of the lines that follow (a hanging indent); its spacing is the
//    one in effect at its first character or tab (0 twips or less: single);
//  - its tab stops are the stops its tabs reach, one per tab, laid out as
//    the text output's tab ruler lays them out (tab_ruler.h) under the tab
//    set in effect when the module reported that tab: a plain stop as it
//    is, a stop aligned on a character the exporter can align on as such,
//    one on another character as a right stop where the text behind the tab
//    ends, and a stop the text overruns as a plain stop one column after
//    the text before it, so that every line's columns are the text's; a
//    stop at or past the end of the document's line is left out, so that
//    the word processor wraps the line there;
//  - attributes and regions switch the style exactly where the module opens
//    and closes them; opening an attribute already open changes nothing, so
//    the re-opening at a chunk start continues the run; a tab is never
//    underlined, as the text output has no underline to carry across it.
// A paragraph is held until it ends, so that its format is known before its
// text is written; a paragraph longer than kMaxHeldCharacters is written
// from there on with the format it has at that point.
#ifndef WORDMARC_HOST_EXPORT_DOCUMENT_FLOW_H
#define WORDMARC_HOST_EXPORT_DOCUMENT_FLOW_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/paragraph.h"
#include "common/tab_ruler.h"
#include "driver/document_margins.h"

namespace wmhost {

// The code point of a document character (a byte, 0 to 255), or 0 when it
// has no printable one: the character set the text output uses.  An empty
// decoder reads bytes 32 to 126 as ASCII and drops the rest.
using CharacterDecoder = std::function<char32_t(uint32_t byte)>;

// The looks an exported run can have; the other bits of a style are dropped.
inline constexpr TextStyle kExportedStyles = kStyleBold | kStyleUnderline | kStyleItalic |
                                             kStyleOutlined | kStyleRaised | kStyleLowered |
                                             kStyleRegion;

struct ExportTabStop {
  enum class Alignment {
    kLeft,       // a plain stop
    kCharacter,  // aligned on alignChar
    kRight,      // aligned on a character that has no printable form: the
                 // text ends on the stop, as the text output ends it
  };
  int32_t positionTwips = 0;
  Alignment alignment = Alignment::kLeft;
  char32_t alignChar = 0;  // for kCharacter
  char32_t leader = 0;     // the fill up to the stop; 0 for none (a space)

  auto operator<=>(const ExportTabStop &) const = default;
};

// A paragraph's format as the exporters write it: a spacing of 0 twips or
// less is single, stops lie within (0, kMaxTabPositionTwips], one per position.
struct ExportParagraphFormat : ParagraphFormat<ExportTabStop> {
  bool pageBreakBefore = false;
  // Where the first line starts, from indentTwips: negative for a hanging
  // indent.
  int32_t firstLineTwips = 0;

  bool operator==(const ExportParagraphFormat &) const = default;
  // The order of a map's keys, written out: the C++ library of the
  // WebAssembly build (Emscripten's libc++) compares no vectors three ways.
  bool operator<(const ExportParagraphFormat &other) const {
    return std::tie(indentTwips, firstLineTwips, spacingTwips, pageBreakBefore, tabStops) <
           std::tie(other.indentTwips, other.firstLineTwips, other.spacingTwips,
                    other.pageBreakBefore, other.tabStops);
  }
  // Nothing a word processor's plain paragraph does not have already.
  bool IsPlain() const { return *this == ExportParagraphFormat{}; }
};

// Stops further out lie past any page, and word processors refuse them.
inline constexpr int32_t kMaxTabPositionTwips = 31680;  // 22 inches

class DocumentFlow : public FormatTrackingSink {
 public:
  static constexpr size_t kMaxHeldCharacters = 1u << 16;

  explicit DocumentFlow(const CharacterDecoder &decode);

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  // Ends the last paragraph and calls EndDocument, once.
  void Finish() final;

  // After a failure the flow calls no more hooks and the output is not made;
  // the driver stops reading at the next break.
  bool failed() const { return !failure_.empty(); }
  const std::string &failure() const { return failure_; }
  bool Failed() const override { return failed(); }
  std::string FailureReason() const override { return failure_; }

 protected:
  // Whether the format aligns a stop on c as the text output does (on its
  // first c, or the text's end without one); false makes the flow write a
  // right stop at the end of the text behind the tab instead.
  virtual bool AlignsOn(char32_t /*c*/) const { return true; }
  // The document's margins as last read, at a paragraph's end.
  const DocumentMargins &margins() const { return margins_; }

  virtual void BeginParagraph(const ExportParagraphFormat &format) = 0;
  // text holds no control character but U'\t', a tab; style no bits but
  // kExportedStyles.  Calls with the same style, one after another, continue
  // one run.
  virtual void Text(TextStyle style, std::u32string_view text) = 0;
  virtual void EndParagraph() = 0;
  virtual void EndDocument() = 0;

  // Records the first failure; returns false for the caller's convenience.
  bool Fail(std::string message);

 private:
  // A tab to an aligned stop, waiting for the text behind it.
  struct PendingTab {
    int tabColumn = 0;
    TabColumn stop;
    char32_t leader = 0;
    int length = 0;   // characters behind the tab so far
    int anchor = -1;  // offset of the first aligning character; -1: none yet
  };

  void TabSetEnded(const std::vector<TabStopRecord> &stops) override;
  // The margins as the module holds them now, when a driver lets us see.
  void ReadMargins();
  void IndentSet(int32_t twips) override;
  // The paragraph's format as it stands at its first character or tab.
  void BeginContent();
  // text holds neither a tab nor a character without a form.
  void AppendText(std::u32string_view text);
  void AppendTab();
  void Tab();
  void ResolvePendingTab();
  void AddStop(int column, ExportTabStop::Alignment alignment, char32_t alignChar, char32_t leader);
  void WriteHeld();
  void CloseParagraph();
  // The spacing in effect as the exporters write it.
  int32_t ExportSpacingTwips() const;

  std::array<char32_t, 256> decode_{};
  TabRuler ruler_;
  std::vector<std::pair<int, char32_t>> leaders_;  // column, leader of the set's stops
  DocumentMargins margins_;
  bool pageBreakPending_ = false;

  // The paragraph being read: its format is fixed at its first character,
  // its tab stops as its tabs reach them.
  bool hasContent_ = false;
  bool begun_ = false;         // its BeginParagraph has been called
  bool anyParagraph_ = false;  // one has been written
  ExportParagraphFormat format_;
  int column_ = 0;  // of the text output's line, up to the pending tab
  std::optional<PendingTab> pending_;
  StyledText<char32_t> held_;

  bool finished_ = false;
  std::string failure_;
};

}  // namespace wmhost

#endif
