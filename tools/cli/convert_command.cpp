// The subcommand convert: many documents and folder trees at once, on
// several threads; a bad file is reported and counted, never fatal.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "batch_progress.h"
#include "commands.h"
#include "conversion.h"
#include "output_file.h"

namespace wmtool {
namespace {

namespace fs = std::filesystem;

const char *const kConvertHelp =
    "usage: wordmarc convert -t text|html|events [options] FILE|DIR...\n"
    "Converts every FILE, and every *.wm file in the trees under each DIR.\n"
    "  -t, --to FORMAT    text, html or events\n"
    "  -o, --output DIR   write the results under DIR (default: beside each input);\n"
    "                     a tree keeps its layout, the extension becomes .txt,\n"
    "                     .html or .jsonl\n"
    "  -j, --jobs N       N documents at once on N threads (default: the processors)\n"
    "  --expand-tabs      as for text\n"
    "  --charset NAME     as for text and html\n"
    "  --chunked, --buffer-kb N, --module PATH   as for text\n"
    "Exit status 1 when any file failed; the others are converted all the same.\n";

struct Job {
  std::string input;
  std::string output;
  int64_t bytes = 0;
  std::string problem;  // set when the input could not even be listed
};

bool IsDocumentName(const fs::path &path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".wm";
}

std::string OutputFor(const fs::path &input, const fs::path &relative, const std::string &outDir,
                      OutputFormat format) {
  fs::path target = outDir.empty() ? input : fs::path(outDir) / relative;
  target.replace_extension(OutputExtension(format));
  return target.string();
}

std::vector<Job> ListJobs(const std::vector<std::string> &inputs, const std::string &outDir,
                          OutputFormat format) {
  std::vector<Job> jobs;
  for (const std::string &input : inputs) {
    std::error_code ec;
    const fs::path root(input);
    if (fs::is_directory(root, ec)) {
      std::vector<fs::path> found;
      fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
      for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && IsDocumentName(it->path())) found.push_back(it->path());
      }
      if (ec) jobs.push_back({input, "", 0, "cannot list the folder: " + ec.message()});
      std::sort(found.begin(), found.end());
      for (const fs::path &p : found) {
        const fs::path relative = p.lexically_relative(root);
        jobs.push_back({p.string(), OutputFor(p, relative, outDir, format),
                        static_cast<int64_t>(fs::file_size(p, ec)), ""});
      }
      continue;
    }
    const uintmax_t size = fs::file_size(root, ec);
    jobs.push_back({input, OutputFor(root, root.filename(), outDir, format),
                    ec ? 0 : static_cast<int64_t>(size), ""});
  }
  return jobs;
}

// Converts one job; returns the reason it failed, or nothing.
std::string RunJob(const Module &module, const Job &job, const ConversionSettings &settings) {
  if (!job.problem.empty()) return job.problem;
  std::error_code ec;
  const fs::path parent = fs::path(job.output).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::string error;
  const std::unique_ptr<OutputFile> out = OutputFile::Create(job.output, error);
  if (!out) return job.output + ": " + error;
  const Conversion result = ConvertDocument(module, job.input, settings, out.get());
  if (!result.ok()) return result.error;
  if (!out->Commit(error)) return job.output + ": " + error;
  return "";
}

}  // namespace

int RunConvert(const CommandArgs &argv) {
  std::vector<OptionRule> rules = DecodingOptions();
  rules.insert(rules.end(), {{"to", 't', true},
                             {"output", 'o', true},
                             {"jobs", 'j', true},
                             {"expand-tabs", 0, false},
                             {"charset", 0, true}});
  const Arguments args(argv, rules);
  if (!args.error().empty()) {
    ReportError("convert", args.error() + " (see 'wordmarc convert --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s", kConvertHelp);
    return kExitOk;
  }
  const std::optional<OutputFormat> format = ParseOutputFormat(args.Value("to").value_or(""));
  if (!format) {
    ReportError("convert", "-t takes text, html or events (see 'wordmarc convert --help')");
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
  settings.session.chunked = args.Has("chunked");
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
  const std::vector<Job> jobs =
      ListJobs(args.positional(), args.Value("output").value_or(""), *format);
  int64_t totalBytes = 0;
  for (const Job &job : jobs) totalBytes += job.bytes;
  BatchProgress progress(jobs.size(), totalBytes, stderr, isatty(STDERR_FILENO) != 0);

  // Distinct documents on distinct threads: each has its own block and stream.
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      const std::string failure = RunJob(*module, jobs[i], settings);
      if (failure.empty()) {
        progress.Done(jobs[i].bytes);
      } else {
        progress.Failed(jobs[i].input, failure, jobs[i].bytes);
      }
    }
  };
  const size_t threads = std::min<size_t>(jobsWanted, std::max<size_t>(jobs.size(), 1));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread &t : pool) t.join();
  return progress.Finish() == 0 ? kExitOk : kExitSomeFailed;
}

}  // namespace wmtool
