// The subcommand convert: many documents and folder trees at once, on
// several threads; a bad file is reported and counted, never fatal.  Every
// output is planned before the first is written: two inputs that would
// write one output, and an output that would replace an input, are failures
// from the start.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "batch/plan.h"
#include "batch_progress.h"
#include "commands.h"
#include "conversion.h"
#include "output_file.h"
#include "temporary_files.h"

namespace wmtool {
namespace {

namespace fs = std::filesystem;

// Ends with option lines because RunConvert prints kReadingOptionsHelp, which holds more of them,
// straight after it and before kConvertProgressHelp.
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

// 64 KiB. It is the size at which collected lines are written, not a limit: the line that crosses
// it is still part of the piece.
constexpr size_t kReportPieceBytes = size_t{1} << 16;

// The batch's output files, each temporary registered while it exists so
// that an interruption removes it.
class RegisteredOpener : public wmhost::OutputOpener {
 public:
  wmhost::Status Open(const std::string &path, const wmhost::OutputOptions &options,
                      std::unique_ptr<wmhost::OutputFile> &file) override {
    return OpenRegistered(path, options, file);
  }
  wmhost::Status Finish(wmhost::OutputFile &file, bool commit) override {
    return FinishRegistered(file, commit);
  }
};

// Converts one job; sets its outcome.
void RunJob(const Module &module, Job &job, const ConversionSettings &settings, bool strict,
            const wmhost::BatchWriting &writing) {
  // Runs on several threads at once. The settings and writing are shared and only read here, while
  // each job belongs to the one thread that drew its index.
  wmhost::ConvertOptions options;
  options.format = FormatCode(settings.format);
  options.expandTabs = settings.expandTabs;
  options.charset = settings.charset;
  options.policy = BreakPolicy(settings.format, settings.chunked);
  options.paper = settings.paper;
  wmhost::ConvertPlanned(module, options, strict, writing, job);
}

// The folder for -o, made if need be; false with error set when it cannot be.
bool PrepareOutputFolder(const std::string &folder, std::string &error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder itself decides, not the result of create_directories, which is also false when the
  // folder was there before.
  if (!fs::is_directory(folder)) {
    // ec may hold no error although the path is no folder, hence the fixed text.
    error = ec ? ec.message() : "not a folder";
    return false;
  }
  // Making a file in a folder takes write permission and search permission, so both are asked for.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "cannot be written to";
    return false;
  }
  return true;
}

}  // namespace

// Goes from the command line to the module, the output folder, the plan, the report's temporary,
// the conversion and last the summary and report. Failures before the workers start return
// kExitError with no document converted. Afterwards a bad file only changes the count, and just a
// report that cannot be written still gives kExitError.
int RunConvert(const CommandArgs &argv) {
  std::vector<OptionRule> rules = DecodingOptions();
  // A short name of 0 means that the option has only its long form.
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
  // Help comes before the checks below, so it works without a format or an input; a command line
  // that does not parse is still an error.
  if (args.Has("help")) {
    std::printf("%s%s%s", kConvertHelp, kReadingOptionsHelp, kConvertProgressHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  const std::optional<OutputFormat> format = ParseOutputFormat(args.Value("to").value_or(""));
  // ParseOutputFormat knows png, but a batch does not take it. A missing -t arrives here as an
  // empty name and gets the same message.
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
    // The parser lets a single dash through as positional; a file of that name can be given as
    // ./-.
    if (input == "-") {
      ReportError("convert", "takes files and folders, not standard input (use 'wordmarc text -')");
      return kExitError;
    }
  }
  // hardware_concurrency may return 0 when the number is not known, and at least one thread is
  // needed.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  uint32_t jobsWanted = processors;
  if (const auto value = args.Value("jobs")) {
    // With these limits 0, 1025 and 4x are all refused.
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
  // The paper is read only when the character set was found, so error still holds the reason of
  // the first failure.
  if (settings.charset == nullptr || !PaperOption(args, settings.paper, error)) {
    ReportError("convert", error);
    return kExitError;
  }
  // Owned here until the function returns; the workers use it by reference and are joined before
  // that.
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
  // The plan may already have failed or skipped some jobs, with the reason in each; only those
  // still pending are converted. The vector must not grow or shrink from here on, as the workers
  // hold references into it.
  std::vector<Job> jobs = wmhost::PlanBatch(args.positional(), batch);

  // Every output through the host library's writer: see wmhost::BatchWriting.
  RegisteredOpener opener;
  wmhost::BatchWriting writing;
  writing.outputFolder = outDir;
  // The set is shared between the writing of the documents and the opening of the report, so both
  // are checked against the same inputs.
  writing.inputs = std::make_shared<const wmhost::FileIdSet>(wmhost::ProtectedInputs(jobs));
  // A plain pointer to the local opener, which therefore has to outlive every use of writing.
  writing.opener = &opener;

  // The report is resolved to the file it would really write, through any
  // link, and compared with every input and planned output before
  // anything is written; checked again on its descriptor when put in place.
  const std::string reportPath = args.Value("report").value_or("");
  std::unique_ptr<OutputFile> report;
  // Opened before any document is converted, so a report that cannot be made stops the batch at
  // the start instead of after the work.
  if (!reportPath.empty()) {
    std::unique_ptr<wmhost::OutputFile> opened;
    const wmhost::Status status =
        wmhost::OpenReport(reportPath, jobs, writing.inputs, opener, opened);
    if (!status.ok()) {
      ReportError(reportPath, status.message());
      return kExitError;
    }
    report = OutputFile::Adopt(std::move(opened));
  }

  int64_t bytesToRead = 0;
  for (const Job &job : jobs) {
    // Only pending jobs count towards the total. With inputs of 100 kB and 200 kB pending and one
    // of 50 kB already failed, the bar runs to 300 kB.
    if (job.outcome == Outcome::kPending) bytesToRead += job.bytes;
  }
  BatchProgress progress(jobs.size(), bytesToRead, stderr, isatty(STDERR_FILENO) != 0);
  for (const Job &job : jobs) {
    // Failures from the plan add 0 bytes because their size was left out of bytesToRead; otherwise
    // the bar would run ahead of the work.
    if (job.outcome == Outcome::kFailed) progress.Failed(job.input, job.reason, 0);
    if (job.outcome == Outcome::kSkipped) progress.Skipped(job.input, job.reason);
  }

  // Distinct documents on distinct threads: each has its own block and stream.
  const bool strict = args.Has("strict");
  // The one counter from which all workers draw their next job. The increment is atomic, so no
  // index is given out twice, and a thread with small files simply draws more of them.
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    // Each worker draws one index past the end before it stops: with 3 jobs and 2 threads the
    // counter finishes at 5.
    for (size_t i = next++; i < jobs.size(); i = next++) {
      Job &job = jobs[i];
      // Failed or skipped by the plan and already reported above; taking it again would count it
      // twice.
      if (job.outcome != Outcome::kPending) continue;
      RunJob(*module, job, settings, strict, writing);
      // Nothing may leave a thread: the counts come before any message,
      // and a message that finds no memory is dropped.
      try {
        if (job.outcome == Outcome::kConverted) {
          if (!job.warning.empty()) progress.Warning(job.input, job.warning);
          progress.Converted(job.bytes);
        } else {
          // The full size is passed although the file failed, because it was part of bytesToRead
          // and the bar has to reach its end.
          progress.Failed(job.input, job.reason, job.bytes);
        }
      } catch (const std::bad_alloc &) {
      }
    }
  };
  // More threads than jobs would find nothing to do: 3 jobs with -j 8 use 3 threads. The inner
  // limit keeps the number at 1 for an empty plan.
  const size_t threads = std::min<size_t>(jobsWanted, std::max<size_t>(jobs.size(), 1));
  std::vector<std::thread> pool;
  // Under a memory limit a thread's stack may not be had: the batch goes on
  // with the threads it got.
  try {
    pool.reserve(threads);
    // Counts from 1 because the calling thread is a worker as well.
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  } catch (const std::system_error &) {
  } catch (const std::bad_alloc &) {
  }
  // Returns only when no index is left, so every job is drawn even if no other thread could be
  // started.
  worker();
  // The workers refer to local variables and write into jobs, so all of them must have ended
  // before the outcomes are read below.
  for (std::thread &t : pool) t.join();

  size_t replaced = 0;
  // Adds 1 for a converted job that replaced an existing output; a job that was to replace one but
  // failed adds nothing.
  for (const Job &job : jobs) replaced += job.outcome == Outcome::kConverted && job.replaces;
  const BatchProgress::Counts counts = progress.Finish(replaced);
  if (report) {
    // Done once the outcomes are settled and before Commit puts the report in place.
    wmhost::ProtectWritten(report->file(), jobs);
    // Written in pieces: the report of a large batch is not held whole.
    std::string lines;
    bool written = true;
    // The index order gives the report the order of the plan, whichever thread finished first. The
    // loop ends at the first piece that cannot be written.
    for (size_t i = 0; i < jobs.size() && written; ++i) {
      lines += wmhost::ReportLine(jobs[i]);
      if (lines.size() >= kReportPieceBytes) {
        written = report->Write(lines, error);
        lines.clear();
      }
    }
    // Writes what is left below the piece size, then commits. After a failed piece neither call is
    // made, so error keeps the first reason.
    if (!written || !report->Write(lines, error) || !report->Commit(error)) {
      ReportError(reportPath, error);
      // The documents converted so far stay as they are; the status tells that the batch has no
      // complete report.
      return kExitError;
    }
  }
  // Skipped files and warnings leave the status at success; failures found while planning are in
  // the count too.
  return counts.failed == 0 ? kExitOk : kExitSomeFailed;
}

}  // namespace wmtool
