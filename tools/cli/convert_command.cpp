// The subcommand convert: many documents and folder trees at once, on
// several threads; a bad file is reported and counted, never fatal.  Every
// output is planned before the first is written: two inputs that would
// write one output, and an output that would replace an input, are failures
// from the start.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "batch/plan.h"
#include "batch_progress.h"
#include "commands.h"
#include "conversion.h"
#include "output_file.h"

namespace wmtool {
namespace {

namespace fs = std::filesystem;

const char *const kConvertHelp =
    "usage: wordmarc convert -t text|html|events|odt|docx [options] FILE|DIR...\n"
    "Converts every FILE, and every *.wm file in the trees under each DIR.\n"
    "  -t, --to FORMAT      text, html, events, odt or docx\n"
    "  -o, --output DIR     write the results under DIR, keeping the inputs' folders\n"
    "                       relative to the folder they share (default: beside each\n"
    "                       input); the extension becomes .txt, .html, .jsonl, .odt\n"
    "                       or .docx\n"
    "  -j, --jobs N         N documents at once on N threads (default: the processors)\n"
    "  --skip-existing      leave an input whose output exists alone (to resume a batch)\n"
    "  --report FILE        a JSON line per input: what became of it and why\n"
    "  --strict             a document that looks damaged fails instead of a warning\n"
    "  --expand-tabs        as for text\n"
    "  --charset NAME       as for text and html; --help-charsets lists them\n"
    "  --chunked, --buffer-kb N, --module PATH   as for text\n"
    "Inputs that would write the same output, and outputs that would replace an\n"
    "input, fail before anything is written.  Exit status 1 when any file failed\n"
    "(the others are converted all the same), 2 when nothing could be started.\n";

using wmhost::Outcome;
using Job = wmhost::PlannedFile;

constexpr size_t kReportPieceBytes = size_t{1} << 16;

fs::path Absolute(const std::string &path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal();
}

// A planned file's output through the program's output files: its folder
// made, written to a temporary file, put in place on commit.
class ProgramOutput : public wmhost::PlannedOutput {
 public:
  wmhost::Status Open(const std::string &path) override {
    path_ = path;
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::string error;
    file_ = OutputFile::Create(path, error);
    if (!file_) return {WMH_ERR_OUTPUT, path + ": " + error};
    return wmhost::Status::Ok();
  }
  bool Write(const char *bytes, size_t count) override {
    return file_->Write(std::string_view(bytes, count), error_);
  }
  std::string WriteError() const override { return error_; }
  wmhost::Status Commit() override {
    std::string error;
    if (!file_->Commit(error)) return {WMH_ERR_OUTPUT, path_ + ": " + error};
    return wmhost::Status::Ok();
  }

 private:
  std::string path_, error_;
  std::unique_ptr<OutputFile> file_;  // removes its temporary file unless committed
};

// Converts one job; sets its outcome.
void RunJob(const Module &module, Job &job, const ConversionSettings &settings, bool strict) {
  wmhost::ConvertOptions options;
  options.format = FormatCode(settings.format);
  options.expandTabs = settings.expandTabs;
  options.charset = settings.charset;
  options.policy = BreakPolicy(settings.format, settings.chunked);
  ProgramOutput out;
  wmhost::ConvertPlanned(module, options, strict, job, out);
}

// The folder for -o, made if need be; false with error set when it cannot be.
bool PrepareOutputFolder(const std::string &folder, std::string &error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    error = ec ? ec.message() : "not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "cannot be written to";
    return false;
  }
  return true;
}

}  // namespace

int RunConvert(const CommandArgs &argv) {
  std::vector<OptionRule> rules = DecodingOptions();
  rules.insert(rules.end(), {{"to", 't', true},
                             {"output", 'o', true},
                             {"jobs", 'j', true},
                             {"expand-tabs", 0, false},
                             {"charset", 0, true},
                             {"help-charsets", 0, false},
                             {"skip-existing", 0, false},
                             {"report", 0, true}});
  const Arguments args(argv, rules);
  if (!args.error().empty()) {
    ReportError("convert", args.error() + " (see 'wordmarc convert --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s", kConvertHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  const std::optional<OutputFormat> format = ParseOutputFormat(args.Value("to").value_or(""));
  if (!format) {
    ReportError("convert",
                "-t takes text, html, events, odt or docx (see 'wordmarc convert --help')");
    return kExitError;
  }
  if (args.positional().empty()) {
    ReportError("convert", "takes at least one FILE or DIR");
    return kExitError;
  }
  for (const std::string &input : args.positional()) {
    if (input == "-") {
      ReportError("convert", "takes files and folders, not standard input (use 'wordmarc text -')");
      return kExitError;
    }
  }
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  uint32_t jobsWanted = processors;
  if (const auto value = args.Value("jobs")) {
    const std::optional<uint32_t> n = ParseCount(*value, 1, 1024);
    if (!n) {
      ReportError("convert", "-j takes a number of threads from 1 to 1024, not '" + *value + "'");
      return kExitError;
    }
    jobsWanted = *n;
  }
  std::string error;
  ConversionSettings settings;
  settings.format = *format;
  settings.expandTabs = args.Has("expand-tabs");
  settings.chunked = args.Has("chunked");
  settings.charset = CharsetOption(args, error);
  if (settings.charset == nullptr) {
    ReportError("convert", error);
    return kExitError;
  }
  const std::unique_ptr<Module> module = LoadModule(args, error);
  if (!module) {
    ReportError("convert", error);
    return kExitError;
  }
  const std::string outDir = args.Value("output").value_or("");
  if (!outDir.empty() && !PrepareOutputFolder(outDir, error)) {
    ReportError(outDir, "cannot be the output folder: " + error);
    return kExitError;
  }
  wmhost::BatchSettings batch;
  batch.format = FormatCode(*format);
  batch.outputFolder = outDir;
  batch.skipExisting = args.Has("skip-existing");
  std::vector<Job> jobs = wmhost::PlanBatch(args.positional(), batch);

  const std::string reportPath = args.Value("report").value_or("");
  std::unique_ptr<OutputFile> report;
  if (!reportPath.empty()) {
    const fs::path where = Absolute(reportPath);
    for (const Job &job : jobs) {
      if (OutputIsInput(reportPath, job.input) || where == Absolute(job.input) ||
          where == Absolute(job.output)) {
        ReportError(reportPath, "the report would replace " + job.input + " or its output");
        return kExitError;
      }
    }
    report = OutputFile::Create(reportPath, error);
    if (!report) {
      ReportError(reportPath, error);
      return kExitError;
    }
  }

  int64_t bytesToRead = 0;
  for (const Job &job : jobs) {
    if (job.outcome == Outcome::kPending) bytesToRead += job.bytes;
  }
  BatchProgress progress(jobs.size(), bytesToRead, stderr, isatty(STDERR_FILENO) != 0);
  for (const Job &job : jobs) {
    if (job.outcome == Outcome::kFailed) progress.Failed(job.input, job.reason, 0);
    if (job.outcome == Outcome::kSkipped) progress.Skipped(job.input, job.reason);
  }

  // Distinct documents on distinct threads: each has its own block and stream.
  const bool strict = args.Has("strict");
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      Job &job = jobs[i];
      if (job.outcome != Outcome::kPending) continue;
      RunJob(*module, job, settings, strict);
      if (job.outcome == Outcome::kConverted) {
        if (!job.warning.empty()) progress.Warning(job.input, job.warning);
        progress.Converted(job.bytes);
      } else {
        progress.Failed(job.input, job.reason, job.bytes);
      }
    }
  };
  const size_t threads = std::min<size_t>(jobsWanted, std::max<size_t>(jobs.size(), 1));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread &t : pool) t.join();

  size_t replaced = 0;
  for (const Job &job : jobs) replaced += job.outcome == Outcome::kConverted && job.replaces;
  const BatchProgress::Counts counts = progress.Finish(replaced);
  if (report) {
    // Written in pieces: the report of a large batch is not held whole.
    std::string lines;
    bool written = true;
    for (size_t i = 0; i < jobs.size() && written; ++i) {
      lines += wmhost::ReportLine(jobs[i]);
      if (lines.size() >= kReportPieceBytes) {
        written = report->Write(lines, error);
        lines.clear();
      }
    }
    if (!written || !report->Write(lines, error) || !report->Commit(error)) {
      ReportError(reportPath, error);
      return kExitError;
    }
  }
  return counts.failed == 0 ? kExitOk : kExitSomeFailed;
}

}  // namespace wmtool
