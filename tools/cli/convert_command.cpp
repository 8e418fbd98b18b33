// The subcommand convert: many documents and folder trees at once, on
// several threads; a bad file is reported and counted, never fatal.  Every
// output is planned before the first is written: two inputs that would
// write one output, and an output that would replace an input, are failures
// from the start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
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
    "usage: wordmarc convert -t text|html|events|odt|docx|pdf [options] FILE|DIR...\n"
    "Converts every FILE, and every *.wm file (any case) in the trees under each\n"
    "DIR, several documents at once.  A symbolic link to a file is followed, one to\n"
    "a folder is not; a broken link with a document's name and a folder that\n"
    "cannot be read are failed entries with the reason.  An input given twice is\n"
    "converted once.  The output of each is that of the single-document command.\n"
    "\n"
    "Every output is planned before the first is written.  Inputs that would write\n"
    "one output (X.wm beside X.WM) all fail, and so does an input whose output\n"
    "would replace an input (convert -t text old.txt, or an output that is a link\n"
    "to an input); the others are converted.  An existing output is replaced, and\n"
    "counted as replaced.\n"
    "\n"
    "  -t, --to FORMAT      text, html, events, odt, docx or pdf; the extension\n"
    "                       becomes .txt, .html, .jsonl, .odt, .docx or .pdf\n"
    "  -o, --output DIR     write the results under DIR (made if need be) at the\n"
    "                       inputs' paths relative to the deepest folder that holds\n"
    "                       every DIR and the folder of every FILE: one DIR keeps\n"
    "                       its own layout, and convert -o out a/doc.wm b/doc.wm\n"
    "                       writes out/a/doc.txt and out/b/doc.txt.  Default:\n"
    "                       beside each input\n"
    "  -j, --jobs N         N documents at once on N threads (default: the processors)\n"
    "  --skip-existing      leave an input whose output exists alone, say so\n"
    "                       (\"wordmarc: a.wm: skipped: a.txt exists\") and count it,\n"
    "                       so that a batch can be resumed\n"
    "  --report FILE        once the batch is done, a JSON line per input, in input\n"
    "                       order: {\"input\":PATH,\"output\":PATH,\"status\":\n"
    "                       \"converted\",\"bytes\":N,\"replaced\":false}; status\n"
    "                       failed or skipped has a \"reason\" instead of the bytes,\n"
    "                       a converted document that looks damaged a \"warning\"\n"
    "                       (paths as in info --json)\n"
    "  --strict             a document that looks damaged fails instead of a warning\n"
    "  --expand-tabs        as for text\n"
    "  --charset NAME       as for text and html; --help-charsets lists them\n"
    "  --paper a4|letter    as for pdf\n";
// After the options.
const char *const kConvertProgressHelp =
    "\n"
    "On a terminal, standard error shows a progress bar (files done, bytes, rate,\n"
    "time left), cut to the terminal's width.  A failed file gets a line as it\n"
    "fails and the batch goes on; a summary ends the run, counting the input bytes\n"
    "of the converted files only, then the failed files and their reasons:\n"
    "  converted 198 of 201 files (202.4 kB) in 0.01 s; 3 replaced; 1 skipped; 2 failed\n"
    "  failed files:\n"
    "    in/X.WM: its output out/X.txt would also be that of in/X.wm\n"
    "    in/X.wm: its output out/X.txt would also be that of in/X.WM\n"
    "\n"
    "Exit status 1 when any file failed (the others are converted all the same).\n"
    "Status 2, before anything is written: a -o that is not a folder, cannot be\n"
    "made one or cannot be written to, a report that would replace an input or an\n"
    "output or cannot be made, or a bad command line.\n";

using wmhost::Outcome;
using Job = wmhost::PlannedFile;

constexpr size_t kReportPieceBytes = size_t{1} << 16;

fs::path Absolute(const std::string &path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal();
}

// What every output of a batch is written with.
struct Writing {
  std::string outDir;                  // -o, or empty: beside each input
  std::vector<wmhost::FileId> inputs;  // never replaced
};

// A planned file's output through the program's output files.  No link at
// an output's name is followed, and none at all inside -o's tree; the
// output may never become an input, checked again right before it is put
// in place.
class ProgramOutput : public wmhost::PlannedOutput {
 public:
  ProgramOutput(const Writing &writing, Job &job) : writing_(writing), job_(job) {}
  wmhost::Status Open(const std::string &path) override {
    path_ = path;
    wmhost::OutputOptions where;
    where.noFinalLink = true;
    where.makeFolders = true;
    where.newMode = OutputModeFor(job_.input);
    where.protect = writing_.inputs;
    std::string relative = path;
    if (!writing_.outDir.empty()) {
      where.below = writing_.outDir;
      relative = fs::path(path).lexically_relative(writing_.outDir).string();
    }
    std::string error;
    file_ = OutputFile::Create(relative, error, where);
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
    struct stat info {};
    if (fstatat(file_->file().folderFd(), file_->file().name().c_str(), &info,
                AT_SYMLINK_NOFOLLOW) == 0) {
      written = FileIdentity{info.st_dev, info.st_ino};
    }
    return wmhost::Status::Ok();
  }

  std::optional<FileIdentity> written;  // the output file once in place

 private:
  const Writing &writing_;
  Job &job_;
  std::string path_, error_;
  std::unique_ptr<OutputFile> file_;  // removes its temporary file unless committed
};

// Converts one job; sets its outcome.  Running out of memory fails the
// file, not the batch.
std::optional<FileIdentity> RunJob(const Module &module, Job &job,
                                   const ConversionSettings &settings, bool strict,
                                   const Writing &writing) {
  wmhost::ConvertOptions options;
  options.format = FormatCode(settings.format);
  options.expandTabs = settings.expandTabs;
  options.charset = settings.charset;
  options.policy = BreakPolicy(settings.format, settings.chunked);
  options.paper = settings.paper;
  try {
    ProgramOutput out(writing, job);
    wmhost::ConvertPlanned(module, options, strict, job, out);
    if (job.outcome == Outcome::kConverted) return out.written;
  } catch (const std::bad_alloc &) {
    job.outcome = Outcome::kFailed;
    job.reason = "out of memory";
  }
  return std::nullopt;
}

// Where a file at path would be: its folder (as the system reaches it) and its name.
std::optional<std::pair<FileIdentity, std::string>> PlaceOf(const std::string &path) {
  const fs::path at(path);
  const std::string folder = at.parent_path().empty() ? "." : at.parent_path().string();
  const std::optional<FileIdentity> id = IdentityOf(folder);
  if (!id) return std::nullopt;
  return std::make_pair(*id, at.filename().string());
}

// Whether the report, as opened, would land on an input or a planned output.
std::string ReportClash(const wmhost::OutputFile &report, const std::vector<Job> &jobs,
                        const std::vector<wmhost::FileId> &inputs) {
  if (report.existed() &&
      std::find(inputs.begin(), inputs.end(), report.existing()) != inputs.end()) {
    return "the report would replace an input";
  }
  const FileIdentity folder{report.folder().device, report.folder().inode};
  for (const Job &job : jobs) {
    const auto place = PlaceOf(job.output);
    if (place && place->first == folder && place->second == report.name()) {
      return "the report would replace " + job.input + " or its output";
    }
    const auto existing = IdentityOf(job.output);
    if (report.existed() && existing && existing->device == report.existing().device &&
        existing->inode == report.existing().inode) {
      return "the report would replace " + job.input + " or its output";
    }
  }
  return "";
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
                             {"report", 0, true},
                             {"paper", 0, true}});
  const Arguments args(argv, rules);
  if (!args.error().empty()) {
    ReportError("convert", args.error() + " (see 'wordmarc convert --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s%s%s", kConvertHelp, kReadingOptionsHelp, kConvertProgressHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  const std::optional<OutputFormat> format = ParseOutputFormat(args.Value("to").value_or(""));
  if (!format || *format == OutputFormat::kPng) {
    ReportError("convert",
                "-t takes text, html, events, odt, docx or pdf (see 'wordmarc convert --help')");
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
  if (settings.charset == nullptr || !PaperOption(args, settings.paper, error)) {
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

  Writing writing;
  writing.outDir = outDir;
  for (const Job &job : jobs) {
    if (const auto id = RegularIdentityOf(job.input))
      writing.inputs.push_back({id->device, id->inode});
  }

  // The report is resolved to the file it would really write, through any
  // link, and compared with every input and planned output before
  // anything is written; checked again on its descriptor when put in place.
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
    wmhost::OutputOptions reportWhere;
    reportWhere.protect = writing.inputs;
    report = OutputFile::Create(reportPath, error, reportWhere);
    if (!report) {
      ReportError(reportPath, error);
      return kExitError;
    }
    if (const std::string clash = ReportClash(report->file(), jobs, writing.inputs);
        !clash.empty()) {
      ReportError(reportPath, clash);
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
  std::vector<std::optional<FileIdentity>> written(jobs.size());
  const auto worker = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      Job &job = jobs[i];
      if (job.outcome != Outcome::kPending) continue;
      written[i] = RunJob(*module, job, settings, strict, writing);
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
    for (const std::optional<FileIdentity> &output : written) {
      if (output) report->Protect(*output);
    }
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
