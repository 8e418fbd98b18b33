// A batch of conversions, planned before anything is written: the inputs
// listed (every *.wm file in each folder's tree, every file as given, what
// cannot be looked at reported with the reason), the output of each (beside
// the input, or under an output folder keeping the inputs' folders relative
// to the one they share), and every failure and skip that can be known
// beforehand: two inputs with one output, an output that would replace an
// input, an output that exists when existing ones are left alone.  Then
// each planned file converted through a PlannedOutput, and a report line
// (one JSON object) per file, the same for every user of the library.
#ifndef WORDMARC_HOST_BATCH_PLAN_H
#define WORDMARC_HOST_BATCH_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "convert/convert.h"
#include "file/file.h"
#include "module/module.h"
#include "verdict/verdict.h"

namespace wmhost {

// WMH_BATCH_* of wordmarc_host.h.
enum class Outcome { kPending = 0, kConverted = 1, kFailed = 2, kSkipped = 3 };

struct PlannedFile {
  std::string input;
  std::string output;
  int64_t bytes = 0;
  Outcome outcome = Outcome::kPending;
  std::string reason;     // why it failed or was skipped
  std::string warning;    // a doubt about a converted document
  bool replaces = false;  // its output replaces an existing file
  Verdict verdict;        // once converted, or found not to be a document
  bool judged = false;    // verdict holds a judgement
};

struct BatchSettings {
  int format = WMH_FORMAT_TEXT;
  std::string outputFolder;  // empty: beside each input
  bool skipExisting = false;
};

// ".txt", ".html", ".jsonl", ".odt", ".docx", ".pdf" or ".png"; "" for an
// unknown format.
const char *OutputExtension(int format);

// The files of the inputs (files and folders) in argument order, a tree's
// files sorted by name folder by folder; a file named twice is planned once.
std::vector<PlannedFile> PlanBatch(const std::vector<std::string> &inputs,
                                   const BatchSettings &settings);

// Where the conversion of a planned file writes.  Open is called once the
// input has been opened, Commit once the document was converted and judged
// fit to keep; a file that fails after Open is discarded by the output's
// owner.  Failures are reported with a message naming the output.
class PlannedOutput : public ByteOutput {
 public:
  virtual Status Open(const std::string &path) = 0;
  virtual Status Commit() = 0;
  // Why the last Write failed.
  virtual std::string WriteError() const { return ""; }
};

// Converts a pending file with options (its title becomes the input's file
// name), writing through out; sets its outcome, reason, warning and
// verdict.  strict: a damaged document fails instead of a warning.
void ConvertPlanned(const Module &module, const ConvertOptions &options, bool strict,
                    PlannedFile &file, PlannedOutput &out);

// The file's record in a report: {"input":...,"output":...,"status":...}
// and a newline.
std::string ReportLine(const PlannedFile &file);

}  // namespace wmhost

#endif
