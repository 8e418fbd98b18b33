// A batch of conversions, planned before anything is written: the inputs
// listed (every *.wm file in each folder's tree, every file as given, what
// cannot be looked at reported with the reason), the output of each (beside
// the input, or under an output folder keeping the inputs' folders relative
// to the one they share), and every failure and skip that can be known
// beforehand: two inputs with one output, an output that would replace an
// input, an output that exists when existing ones are left alone.  Then
// each planned file converted and written through the one output writer
// (PlannedOutput), the report opened where it can replace neither an input
// nor an output, and a report line (one JSON object) per file, the same for
// every user of the library.
#ifndef WORDMARC_HOST_BATCH_PLAN_H
#define WORDMARC_HOST_BATCH_PLAN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"
#include "convert/convert.h"
#include "file/file.h"
#include "module/module.h"
#include "output/output_file.h"
#include "verdict/verdict.h"

namespace wmhost {

// WMH_BATCH_* of wordmarc_host.h.
enum class Outcome { kPending = 0, kConverted = 1, kFailed = 2, kSkipped = 3 };

struct PlannedFile {
  std::string input;
  std::string output;
  int64_t bytes = 0;
  Outcome outcome = Outcome::kPending;
  std::string reason;             // why it failed or was skipped
  std::string warning;            // a doubt about a converted document
  bool replaces = false;          // its output replaces an existing file
  Verdict verdict;                // once converted, or found not to be a document
  bool judged = false;            // verdict holds a judgement
  std::optional<FileId> written;  // the output file once in place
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

// Opens and finishes the batch's output files.  The default opens them
// with OutputFile::Open and commits or aborts them; the program's keeps a
// register of its temporaries for its signal handling.
class OutputOpener {
 public:
  virtual ~OutputOpener() = default;
  virtual Status Open(const std::string &path, const OutputOptions &options,
                      std::unique_ptr<OutputFile> &file);
  // commit false: the temporary is removed.
  virtual Status Finish(OutputFile &file, bool commit);
};

// How every output of a batch is written.  No link at an output's name is
// followed, and none at all below the output folder; a new output gets its
// input's permission bits less the umask; none of the inputs is ever
// replaced, checked again right before each output is put in place.
struct BatchWriting {
  std::string outputFolder;                 // the plan's; empty: each output beside its input
  std::shared_ptr<const FileIdSet> inputs;  // never replaced: the plan's (ProtectedInputs)
  OutputOpener *opener = nullptr;           // null: the default
};

// The regular files among the plan's inputs, by device and inode.
std::vector<FileId> ProtectedInputs(const std::vector<PlannedFile> &files);

// The output of one planned file, through the one output writer.  A file
// that fails after Open is discarded when the PlannedOutput goes.
class PlannedOutput : public ByteOutput {
 public:
  explicit PlannedOutput(const BatchWriting &writing);
  ~PlannedOutput() override;
  PlannedOutput(const PlannedOutput &) = delete;
  PlannedOutput &operator=(const PlannedOutput &) = delete;

  // Failures are reported with a message naming the output.
  Status Open(const std::string &input, const std::string &output);
  bool Write(const char *bytes, size_t count) override;
  // Why the last Write failed.
  const std::string &writeError() const { return writeError_; }
  // Puts the output in place; written() then says which file it is.
  Status Commit();
  const std::optional<FileId> &written() const { return written_; }

 private:
  const BatchWriting &writing_;
  OutputOpener defaultOpener_;
  OutputOpener &opener_;
  std::string path_, writeError_;
  std::unique_ptr<OutputFile> file_;
  bool finished_ = false;
  std::optional<FileId> written_;
};

// Converts a pending file with options (its title becomes the input's file
// name), writing as writing says; sets its outcome, reason, warning,
// verdict and written output.  strict: a damaged document fails instead of
// a warning.  Running out of memory fails the file.
void ConvertPlanned(const Module &module, const ConvertOptions &options, bool strict,
                    const BatchWriting &writing, PlannedFile &file);

// Opens the report at path as the batch's, with inputs protected: resolved
// to the file it would really write (through any link), it must be none of
// the inputs nor the planned outputs.  The message names no path.  Before
// it is committed, ProtectWritten adds the outputs then in place.
Status OpenReport(const std::string &path, const std::vector<PlannedFile> &files,
                  const std::shared_ptr<const FileIdSet> &inputs, OutputOpener &opener,
                  std::unique_ptr<OutputFile> &report);
void ProtectWritten(OutputFile &report, const std::vector<PlannedFile> &files);

// The file's record in a report: {"input":...,"output":...,"status":...}
// and a newline.
std::string ReportLine(const PlannedFile &file);

}  // namespace wmhost

#endif
