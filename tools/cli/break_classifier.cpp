/*
 * Looks at the byte just before the stream position, then at the one three back; the nearer match
 * wins, and with neither a paragraph is assumed.
 */
#include "break_classifier.h"

namespace wmtool {
namespace {

constexpr int kParagraphByte = 13;
constexpr int kPageByte = 4;
constexpr int kTrailerBytes = 2;

}  // namespace

BreakKind ClassifyBreak(const DocumentFile &file, int32_t position) {
  for (int64_t back : {int64_t{1}, int64_t{1 + kTrailerBytes}}) {
    const int byte = file.ByteAt(int64_t{position} - back);
    if (byte == kPageByte) return BreakKind::kPage;
    if (byte == kParagraphByte) return BreakKind::kParagraph;
  }
  return BreakKind::kParagraph;
}

}  // namespace wmtool
