// What a file is: a sound document, a damaged one (cut off inside a record,
// or not looking like a document at all though the module accepted it), or
// not a document (empty, or without a format record).  One vocabulary for
// every user: the machine word of each verdict, what gave it away, and a
// sentence to show a person.
#ifndef WORDMARC_HOST_VERDICT_H
#define WORDMARC_HOST_VERDICT_H

#include <cstdint>
#include <string>

#include "common/sink.h"
#include "common/status.h"
#include "file/file.h"
#include "module/module.h"
#include "verdict/damage_check.h"
#include "wordmarc_host.h"

namespace wmhost {

struct Verdict {
  int32_t kind = WMH_VERDICT_DOCUMENT;  // WMH_VERDICT_*
  int32_t reason = WMH_REASON_NONE;     // WMH_REASON_*
  int64_t offset = -1;                  // where the damage is; -1: nowhere in particular
  std::string detail;                   // what gave it away; empty for a sound document
  bool sound() const { return kind == WMH_VERDICT_DOCUMENT; }
  bool damaged() const { return kind == WMH_VERDICT_DAMAGED; }
  // The machine word: "sound", "ends inside a record", "does not look like
  // a document" or "not a document".
  const char *word() const;
  // A sentence for a person: "ends inside a record (the record at offset 9
  // claims 12 bytes, 4 are left)", "not a WordMARC document: the file is empty".
  std::string text() const;
};

// The verdict on a file the module's open gave openResult for, with the
// characters 0xFFFF it emitted while reading to the end.
Verdict Judge(const File &file, int32_t openResult, int64_t charsPastEnd);

// Counts the characters 0xFFFF, which the module emits for bytes it read
// past the end of the input.
class PastEndCounter : public Sink {
 public:
  // Looks at every run of characters.
  PastEndCounter() = default;
  // Looks at the runs from the first read of file that placed less than the
  // module asked for: the module meets the end of the input, or a failure,
  // no sooner, and before that no run holds the character.
  explicit PastEndCounter(const File &file) : file_(&file) {}
  void Characters(const int32_t *chars, size_t count) override;
  int64_t count() const { return count_; }

 private:
  const File *file_ = nullptr;
  int64_t count_ = 0;
};

struct Examination {
  Verdict verdict;
  wmh_run_result run{};
  int64_t size = 0;
};

// Decodes the document to its end and judges it; a refused file is no
// error, its verdict says why.
Status Examine(const Module &module, File &file, int policy, Examination &out);

}  // namespace wmhost

#endif
