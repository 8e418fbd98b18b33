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
//    paragraph (a page break with no paragraph after it gets an empty one);
//  - a paragraph's indent and spacing are those in effect at its first
//    character or tab (a spacing of 0 twips or less counts as single); its
//    tab stops are the set in effect at its last tab, or at its end when it
//    has no tab;
//  - attributes and regions switch the style exactly where the module opens
//    and closes them; opening an attribute already open changes nothing, so
//    the re-opening at a chunk start continues the run.
// A paragraph is held until it ends, so that its format is known before its
// text is written; a paragraph longer than kMaxHeldCharacters is written
// from there on with the format it has at that point.
#ifndef WORDMARC_HOST_EXPORT_DOCUMENT_FLOW_H
#define WORDMARC_HOST_EXPORT_DOCUMENT_FLOW_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/paragraph.h"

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

  bool operator==(const ExportParagraphFormat &) const = default;
  // The order of a map's keys, written out: the C++ library of the
  // WebAssembly build (Emscripten's libc++) compares no vectors three ways.
  bool operator<(const ExportParagraphFormat &other) const {
    return std::tie(indentTwips, spacingTwips, pageBreakBefore, tabStops) <
           std::tie(other.indentTwips, other.spacingTwips, other.pageBreakBefore, other.tabStops);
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
  void TabSetEnded(const std::vector<TabStopRecord> &stops) override;
  void Append(char32_t c);
  void WriteHeld();
  void CloseParagraph();
  // The spacing in effect as the exporters write it.
  int32_t ExportSpacingTwips() const;

  std::array<char32_t, 256> decode_{};
  std::vector<ExportTabStop> tabStops_;
  bool pageBreakPending_ = false;

  // The paragraph being read: its format is fixed at its first character,
  // its tab stops at its last tab or its end.
  bool hasContent_ = false;
  bool begun_ = false;  // its BeginParagraph has been called
  ExportParagraphFormat format_;
  bool hasTab_ = false;
  std::vector<ExportTabStop> stopsAtLastTab_;
  StyledText<char32_t> held_;

  bool finished_ = false;
  std::string failure_;
};

}  // namespace wmhost

#endif
