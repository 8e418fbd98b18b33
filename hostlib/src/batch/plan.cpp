#include "batch/plan.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "batch/file_identity.h"
#include "batch/input_listing.h"
#include "common/json_text.h"

namespace wmhost {
namespace {

namespace fs = std::filesystem;

fs::path Absolute(const std::string &path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal();
}

// The deepest folder that holds every folder argument and the folder of
// every file argument: the inputs' paths below it are kept under the
// output folder.
fs::path SharedFolder(const std::vector<std::string> &arguments) {
  std::optional<fs::path> shared;
  for (const std::string &argument : arguments) {
    std::error_code ec;
    fs::path folder = Absolute(argument);
    if (!fs::is_directory(argument, ec)) folder = folder.parent_path();
    if (!folder.has_filename()) folder = folder.parent_path();  // "a/b/" has an empty last part
    if (!shared) {
      shared = folder;
      continue;
    }
    fs::path common;
    auto a = shared->begin(), b = folder.begin();
    for (; a != shared->end() && b != folder.end() && *a == *b; ++a, ++b) common /= *a;
    shared = common;
  }
  if (shared) return *shared;
  std::error_code ec;
  return fs::current_path(ec);
}

std::string OutputFor(const std::string &input, const fs::path &shared,
                      const BatchSettings &settings) {
  fs::path target = settings.outputFolder.empty() ? fs::path(input)
                                                  : fs::path(settings.outputFolder) /
                                                        Absolute(input).lexically_relative(shared);
  target.replace_extension(OutputExtension(settings.format));
  return target.string();
}

std::string BaseName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char *OutputExtension(int format) {
  switch (format) {
    case WMH_FORMAT_TEXT: return ".txt";
    case WMH_FORMAT_HTML: return ".html";
    case WMH_FORMAT_EVENTS: return ".jsonl";
    case WMH_FORMAT_ODT: return ".odt";
    case WMH_FORMAT_DOCX: return ".docx";
    case WMH_FORMAT_PDF: return ".pdf";
    case WMH_FORMAT_PNG: return ".png";
  }
  return "";
}

std::vector<PlannedFile> PlanBatch(const std::vector<std::string> &inputs,
                                   const BatchSettings &settings) {
  const fs::path shared = SharedFolder(inputs);
  std::vector<PlannedFile> files;
  std::set<std::string> seen;
  for (const ListedInput &listed : ListInputs(inputs)) {
    if (!seen.insert(Absolute(listed.path).string()).second) continue;  // given twice
    PlannedFile file;
    file.input = listed.path;
    file.output = OutputFor(listed.path, shared, settings);
    std::error_code ec;
    const uintmax_t size = fs::file_size(listed.path, ec);
    file.bytes = ec ? 0 : static_cast<int64_t>(size);
    if (!listed.problem.empty()) {
      file.outcome = Outcome::kFailed;
      file.reason = listed.problem;
    }
    files.push_back(std::move(file));
  }
  // The inputs, by name and by identity (a link, another name of the file).
  std::set<std::string> inputPaths;
  std::set<std::pair<dev_t, ino_t>> inputFiles;
  for (const PlannedFile &file : files) {
    inputPaths.insert(Absolute(file.input).string());
    if (const auto id = IdentityOf(file.input)) inputFiles.insert({id->device, id->inode});
  }
  std::map<std::string, std::vector<size_t>> byOutput;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].outcome == Outcome::kPending)
      byOutput[Absolute(files[i].output).string()].push_back(i);
  }
  for (const auto &[output, sharing] : byOutput) {
    for (size_t i : sharing) {
      PlannedFile &file = files[i];
      const std::optional<FileIdentity> existing = IdentityOf(file.output);
      if (sharing.size() > 1) {
        std::string others;
        for (size_t j : sharing) {
          if (j != i) others += (others.empty() ? "" : ", ") + files[j].input;
        }
        file.outcome = Outcome::kFailed;
        file.reason = "its output " + file.output + " would also be that of " + others;
      } else if (inputPaths.count(output) != 0 ||
                 (existing && inputFiles.count({existing->device, existing->inode}) != 0)) {
        file.outcome = Outcome::kFailed;
        file.reason = "its output " + file.output + " would replace an input";
      } else if (existing && settings.skipExisting) {
        file.outcome = Outcome::kSkipped;
        file.reason = file.output + " exists";
      } else {
        file.replaces = existing.has_value();
      }
    }
  }
  return files;
}

void ConvertPlanned(const Module &module, const ConvertOptions &options, bool strict,
                    PlannedFile &planned, PlannedOutput &out) {
  const auto fail = [&planned](const std::string &reason) {
    planned.outcome = Outcome::kFailed;
    planned.reason = reason;
  };
  std::unique_ptr<File> file;
  const Status opened = OpenPath(planned.input, file);
  if (!opened.ok()) return fail(opened.message());
  planned.bytes = file->size();
  const Status ready = out.Open(planned.output);
  if (!ready.ok()) return fail(ready.message());
  ConvertOptions mine = options;
  mine.title = BaseName(planned.input);
  PastEndCounter pastEnd(*file);
  mine.observer = &pastEnd;
  wmh_run_result run{};
  const Status status = Convert(module, *file, mine, out, &run);
  if (!status.ok()) {
    if (status.code() == WMH_ERR_NOT_A_DOCUMENT) {
      planned.verdict = Judge(*file, run.open_result, 0);
      planned.judged = true;
    }
    const std::string written = out.WriteError();
    return fail(status.code() == WMH_ERR_OUTPUT && !written.empty() ? written : status.message());
  }
  planned.verdict = Judge(*file, run.open_result, pastEnd.count());
  planned.judged = true;
  if (planned.verdict.damaged()) {
    if (strict) return fail(planned.verdict.text());
    planned.warning = planned.verdict.text();
  }
  const Status committed = out.Commit();
  if (!committed.ok()) return fail(committed.message());
  planned.outcome = Outcome::kConverted;
}

std::string ReportLine(const PlannedFile &file) {
  static const char *const kOutcomes[] = {"pending", "converted", "failed", "skipped"};
  std::string line = "{\"input\":" + JsonString(file.input) +
                     ",\"output\":" + JsonString(file.output) + ",\"status\":\"" +
                     kOutcomes[static_cast<int>(file.outcome)] + "\"";
  if (file.outcome == Outcome::kConverted) {
    line += ",\"bytes\":" + std::to_string(file.bytes);
    line += std::string(",\"replaced\":") + (file.replaces ? "true" : "false");
  }
  if (!file.reason.empty()) line += ",\"reason\":" + JsonString(file.reason);
  if (!file.warning.empty()) line += ",\"warning\":" + JsonString(file.warning);
  return line + "}\n";
}

}  // namespace wmhost
