/*
 * Turns the outcome of decoding a file into one verdict with its reason and wording. Examine runs
 * a session with PastEndCounter as the sink, then gives the module's open result and the count to
 * Judge. Judge settles refused files first and has CheckDocument survey the bytes of accepted
 * ones. The count is complete only once the session has run, so judging comes after it.
 */
#include "verdict/verdict.h"

#include "driver/session.h"

namespace wmhost {

const char *Verdict::word() const {
  switch (kind) {
    case WMH_VERDICT_DOCUMENT: return "sound";
    case WMH_VERDICT_DAMAGED:
      // Any other reason under this kind is worded as a foreign file, here and in text.
      return reason == WMH_REASON_ENDS_INSIDE_RECORD ? "ends inside a record"
                                                     : "does not look like a document";
    case WMH_VERDICT_NOT_A_DOCUMENT: return "not a document";
  }
  return "";
}

std::string Verdict::text() const {
  switch (kind) {
    case WMH_VERDICT_DOCUMENT: return "a WordMARC document";
    case WMH_VERDICT_DAMAGED:
      return reason == WMH_REASON_ENDS_INSIDE_RECORD
                 ? "ends inside a record (" + detail + ")"
                 : "does not look like a WordMARC document (" + detail + ")";
    case WMH_VERDICT_NOT_A_DOCUMENT: return "not a WordMARC document: " + detail;
  }
  return "";
}

Verdict Judge(const File &file, int32_t openResult, int64_t charsPastEnd) {
  Verdict verdict;
  if (openResult != WM_OK) {
    verdict.kind = WMH_VERDICT_NOT_A_DOCUMENT;
    // A stream's size is not known: it is empty when its reads gave nothing.
    const bool empty = file.size() == 0 || (file.size() < 0 && file.counters().bytes_placed == 0);
    verdict.reason = empty ? WMH_REASON_EMPTY : WMH_REASON_NO_FORMAT_RECORD;
    verdict.detail = empty ? "the file is empty" : "no format record found";
    return verdict;
  }
  DamageReport damage;
  // The survey runs inside the callback and leaves its result in damage. If it returns false, the
  // size of -1 makes CheckDocument answer before it would call the null reader.
  const bool surveyed = file.LookBack([&](const File::ByteReader &byteAt, int64_t size) {
    damage = CheckDocument(byteAt, size, charsPastEnd);
  });
  // Bytes that cannot be had again: the reads past the end alone tell.
  if (!surveyed) damage = CheckDocument(nullptr, -1, charsPastEnd);
  // The default verdict already says document, with no reason and offset -1.
  if (damage.damage == Damage::kNone) return verdict;
  verdict.kind = WMH_VERDICT_DAMAGED;
  verdict.reason = damage.damage == Damage::kEndsInsideRecord ? WMH_REASON_ENDS_INSIDE_RECORD
                                                              : WMH_REASON_FOREIGN;
  verdict.offset = damage.offset;
  verdict.detail = damage.detail;
  return verdict;
}

void PastEndCounter::Characters(const int32_t *chars, size_t count) {
  if (file_ != nullptr) {
    const wmh_file_counters &read = file_->counters();
    // Compares running totals: with 8192 bytes requested and 8192 placed the run is skipped; with
    // 8192 requested and 5000 placed it is searched.
    if (read.bytes_placed >= read.bytes_requested) return;
  }
  for (size_t i = 0; i < count; ++i) count_ += chars[i] == SO_CHAR_PAST_END;
}

Status Examine(const Module &module, File &file, int policy, Examination &out) {
  out = {};
  out.size = file.size();
  // The breaks are counted by the session; the sink counts what was read past the end.
  PastEndCounter pastEnd(file);
  RunOptions options;
  options.policy = policy;
  Session session(module, file, pastEnd, options);
  const Status status = session.Run();
  out.run = session.result();
  // A refused file goes on to Judge. On any other error run and size are filled but the verdict is
  // still the default one, so callers must look at the Status before the verdict.
  if (!status.ok() && status.code() != WMH_ERR_NOT_A_DOCUMENT) return status;
  out.verdict = Judge(file, out.run.open_result, pastEnd.count());
  return Status::Ok();
}

}  // namespace wmhost
