#include "verdict/damage_check.h"

#include <algorithm>

#include "wordmarc_format.h"

namespace wmhost {
namespace {

constexpr int kEscape = 27;
constexpr int kFormatCode = 2;
constexpr int kMaxHeaderHigh = 5;  // a length's high byte counts from 0 to 5
constexpr int64_t kMinRecord = 5;  // a shorter length still takes five bytes
// The content of the records in this first stretch of the file is judged;
// the framing of all of them.
constexpr int64_t kSampleBytes = 64 * 1024;
// Below this much content there is too little to judge by.
constexpr int64_t kMinContent = 32;

struct Survey {
  int64_t records = 0;
  int64_t impossibleHeaders = 0;  // a high byte above 5, or a length below 5
  int64_t content = 0;            // content bytes outside escapes
  int64_t text = 0;               // printable ASCII, tabs, paragraph and page ends
  int64_t stray = 0;              // control bytes a document has no use for
  bool formatSeen = false;
  bool formatBeginsRecord = false;
  std::string cutOff;  // where the file ends inside a record
  int64_t cutOffAt = -1;
};

bool IsText(int byte) {
  using namespace wmformat;
  return (byte >= 32 && byte < 127) || byte == kPageBreakByte || byte == kDecimalTabByte ||
         byte == kTabByte || byte == kParagraphByte;
}

bool IsStray(int byte) { return byte == 127 || (byte < 32 && !IsText(byte) && byte != 0); }

void LookAtContent(const std::function<int(int64_t)> &byteAt, int64_t from, int64_t to, Survey &s) {
  for (int64_t at = from; at < to;) {
    const int byte = byteAt(at);
    if (byte != kEscape) {
      ++s.content;
      s.text += IsText(byte);
      s.stray += IsStray(byte);
      ++at;
      continue;
    }
    const int length = at + 1 < to ? byteAt(at + 1) : 0;
    const int code = at + 2 < to ? byteAt(at + 2) : -1;
    if (code == kFormatCode) {
      if (!s.formatSeen) s.formatBeginsRecord = at == from;
      s.formatSeen = true;
      return;  // the rest of the record is the format's sub-records
    }
    at += 3 + std::max(length - 1, 0);
  }
}

std::string Percent(int64_t part, int64_t whole) {
  return std::to_string(whole == 0 ? 0 : part * 100 / whole) + "%";
}

}  // namespace

std::string DamageReport::Message() const {
  switch (damage) {
    case Damage::kNone: return "";
    case Damage::kEndsInsideRecord: return "ends inside a record (" + detail + ")";
    case Damage::kForeign: return "does not look like a WordMARC document (" + detail + ")";
  }
  return "";
}

DamageReport CheckDocument(const std::function<int(int64_t)> &byteAt, int64_t size,
                           int64_t charsPastEnd) {
  DamageReport report;
  if (size < 0) {
    // Bytes behind the module cannot be read again: only its reads past the end tell.
    if (charsPastEnd > 0) {
      report.damage = Damage::kEndsInsideRecord;
      report.detail = "the module read past the end of the file";
    }
    return report;
  }
  Survey s;
  for (int64_t at = 0; at < size;) {
    if (size - at < 2) {
      s.cutOff = "a record header is cut off at offset " + std::to_string(at);
      s.cutOffAt = at;
      break;
    }
    const int high = byteAt(at);
    const int64_t length = (high > kMaxHeaderHigh ? 0 : high * 256) + byteAt(at + 1);
    const int64_t span = std::max(length, kMinRecord);
    ++s.records;
    s.impossibleHeaders += high > kMaxHeaderHigh || length < kMinRecord;
    if (at < kSampleBytes) LookAtContent(byteAt, at + 2, std::min(at + span - 2, size), s);
    if (at + span > size) {
      s.cutOff = "the record at offset " + std::to_string(at) + " claims " + std::to_string(span) +
                 " bytes, " + std::to_string(size - at) + " are left";
      s.cutOffAt = at;
      break;
    }
    at += span;
  }

  report.damage = Damage::kForeign;
  if (s.records >= 2 && s.impossibleHeaders * 4 > s.records) {
    report.detail = Percent(s.impossibleHeaders, s.records) + " of its " +
                    std::to_string(s.records) + " records have impossible lengths";
  } else if (s.content >= kMinContent && s.stray * 20 > s.content) {
    report.detail = Percent(s.stray, s.content) + " of its text is control bytes";
  } else if (s.content >= kMinContent && s.text * 2 < s.content) {
    report.detail = "only " + Percent(s.text, s.content) + " of its text is plain characters";
  } else if (s.formatSeen ? !s.formatBeginsRecord : size <= kSampleBytes) {
    // What the module took for the format record lies among other bytes.
    report.detail = "its format record does not begin a record";
  } else if (!s.cutOff.empty()) {
    report.damage = Damage::kEndsInsideRecord;
    report.detail = s.cutOff;
    report.offset = s.cutOffAt;
  } else if (charsPastEnd > 0) {
    report.damage = Damage::kEndsInsideRecord;
    report.detail = "the module read past the end of the file";
    report.offset = size;
  } else {
    report.damage = Damage::kNone;
  }
  return report;
}

}  // namespace wmhost
