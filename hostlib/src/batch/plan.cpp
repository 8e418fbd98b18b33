/*
 * Turns a batch's arguments into planned pairs of input and output, converts them one entry at a
 * time and words the report on them. PlanBatch settles names and clashes first, without creating
 * any file; ConvertPlanned then takes one entry, with PlannedOutput holding its output open until
 * it is committed or aborted. The PlannedFile entries carry the state between the steps, each
 * ending with an outcome and, where needed, a reason or a warning. OpenReport checks the report's
 * path against the plan, and ProtectWritten works on what the commits recorded, so it belongs
 * after the conversions.
 */
#include "batch/plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <set>

#include "batch/file_identity.h"
#include "batch/input_listing.h"
#include "common/json_text.h"

namespace wmhost {
namespace {

namespace fs = std::filesystem;

// Works on the text alone once the current folder is put in front: in /w, "a/../b.wm" becomes
// /w/b.wm. Links are not resolved, which is why the clash checks below also compare identities.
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
    // Keeps the leading parts both paths agree on, compared as whole names: /w/a/x and /w/a/y/z
    // share /w/a, while /w/ab and /w/a share only /w.
    fs::path common;
    auto a = shared->begin(), b = folder.begin();
    for (; a != shared->end() && b != folder.end() && *a == *b; ++a, ++b) common /= *a;
    shared = common;
  }
  if (shared) return *shared;
  std::error_code ec;
  return fs::current_path(ec);
}

// With the shared folder /w/in and the output folder "out", the input /w/in/sub/x.wm becomes
// out/sub/x.txt for text. Without an output folder the output lies beside its input. Only the last
// extension is replaced, so a.b.wm gives a.b.txt.
std::string OutputFor(const std::string &input, const fs::path &shared,
                      const BatchSettings &settings) {
  fs::path target = settings.outputFolder.empty() ? fs::path(input)
                                                  : fs::path(settings.outputFolder) /
                                                        Absolute(input).lexically_relative(shared);
  target.replace_extension(OutputExtension(settings.format));
  return target.string();
}

// The permission bits a new output made from input gets before the umask:
// the input's own, as cp gives them.
mode_t NewModeFor(const std::string &input) {
  struct stat info {};
  if (stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0666;
  return info.st_mode & 0777;
}

// Where a file at path would be: its folder (as the system reaches it) and its name.
std::optional<std::pair<FileIdentity, std::string>> PlaceOf(const std::string &path) {
  // The folder is identified by device and inode and the name kept as text, so a file that does
  // not exist yet can still be compared. A folder that does not exist gives nothing.
  const fs::path at(path);
  const std::string folder = at.parent_path().empty() ? "." : at.parent_path().string();
  const std::optional<FileIdentity> id = IdentityOf(folder);
  if (!id) return std::nullopt;
  return std::make_pair(*id, at.filename().string());
}

// Whether the report, as opened, would land on an input or a planned output.
std::string ReportClash(const OutputFile &report, const std::vector<PlannedFile> &files,
                        const std::shared_ptr<const FileIdSet> &inputs) {
  if (report.existed() && inputs && inputs->Contains(report.existing())) {
    return "the report would replace an input";
  }
  // Two tests are needed: folder and name catch a planned output not yet made, and identity
  // catches an existing one reached by another name.
  const FileIdentity folder{report.folder().device, report.folder().inode};
  for (const PlannedFile &file : files) {
    const auto place = PlaceOf(file.output);
    if (place && place->first == folder && place->second == report.name()) {
      return "the report would replace " + file.input + " or its output";
    }
    const auto existing = IdentityOf(file.output);
    if (report.existed() && existing && existing->device == report.existing().device &&
        existing->inode == report.existing().inode) {
      return "the report would replace " + file.input + " or its output";
    }
  }
  return "";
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
    // The first mention wins: "x.wm" and "./x.wm" make one entry. A link with a name of its own
    // stays a separate entry, as only the paths are compared here.
    if (!seen.insert(Absolute(listed.path).string()).second) continue;  // given twice
    PlannedFile file;
    file.input = listed.path;
    file.output = OutputFor(listed.path, shared, settings);
    std::error_code ec;
    // A size that cannot be read counts as 0 and does not fail the entry; ConvertPlannedFile sets
    // the size again from the opened file.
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
  // Entries that have already failed are included too, so no output may replace them either.
  std::set<std::pair<dev_t, ino_t>> inputFiles;
  for (const PlannedFile &file : files) {
    inputPaths.insert(Absolute(file.input).string());
    if (const auto id = IdentityOf(file.input)) inputFiles.insert({id->device, id->inode});
  }
  // Only pending entries compete for an output. Normalised paths are the keys, so different
  // spellings of one target meet in the same list.
  std::map<std::string, std::vector<size_t>> byOutput;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].outcome == Outcome::kPending)
      byOutput[Absolute(files[i].output).string()].push_back(i);
  }
  for (const auto &[output, sharing] : byOutput) {
    for (size_t i : sharing) {
      PlannedFile &file = files[i];
      const std::optional<FileIdentity> existing = IdentityOf(file.output);
      // The order of these tests decides the reason given. With x.wm and x.WM in one folder, both
      // plan x.txt and both fail, rather than one silently winning. An output that is also an
      // input fails even when existing outputs are to be skipped.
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

Status OutputOpener::Open(const std::string &path, const OutputOptions &options,
                          std::unique_ptr<OutputFile> &file) {
  return OutputFile::Open(path, options, file);
}

// An abort answers Ok, so callers that give an output up have no result to look at.
Status OutputOpener::Finish(OutputFile &file, bool commit) {
  if (commit) return file.Commit();
  file.Abort();
  return Status::Ok();
}

std::vector<FileId> ProtectedInputs(const std::vector<PlannedFile> &files) {
  std::vector<FileId> inputs;
  for (const PlannedFile &file : files) {
    // A device or a FIFO read is no file to keep.
    if (const auto id = RegularIdentityOf(file.input)) inputs.push_back({id->device, id->inode});
  }
  return inputs;
}

PlannedOutput::PlannedOutput(const BatchWriting &writing)
    : writing_(writing), opener_(writing.opener != nullptr ? *writing.opener : defaultOpener_) {}

// An output opened but never brought to Commit is aborted here. The early returns in
// ConvertPlannedFile rely on this to leave no finished output behind.
PlannedOutput::~PlannedOutput() {
  if (file_ && !finished_) opener_.Finish(*file_, false);
}

Status PlannedOutput::Open(const std::string &input, const std::string &output) {
  path_ = output;
  OutputOptions where;
  where.noFinalLink = true;
  where.makeFolders = true;
  where.newMode = NewModeFor(input);
  where.protectedSet = writing_.inputs;
  // With an output folder the writer gets that folder in where.below and only the rest as the
  // path: "out/sub/x.txt" under "out" is opened as "sub/x.txt". Messages still use the full path.
  std::string relative = output;
  if (!writing_.outputFolder.empty()) {
    where.below = writing_.outputFolder;
    relative = fs::path(output).lexically_relative(writing_.outputFolder).string();
  }
  const Status status = opener_.Open(relative, where, file_);
  if (!status.ok()) return {status.code(), output + ": " + status.message()};
  return Status::Ok();
}

// The converter learns only that a write failed; the writer's message is kept in writeError_ for
// ConvertPlannedFile to use as the reason.
bool PlannedOutput::Write(const char *bytes, size_t count) {
  const Status status = file_->Write({bytes, count});
  if (!status.ok()) writeError_ = status.message();
  return status.ok();
}

Status PlannedOutput::Commit() {
  // Set before the attempt, so that a failed commit is not followed by an abort from the
  // destructor.
  finished_ = true;
  const Status status = opener_.Finish(*file_, true);
  if (!status.ok()) return {status.code(), path_ + ": " + status.message()};
  struct stat info {};
  // The name is looked up through the open folder, not by path, so the identity is right even if a
  // folder on the path was renamed meanwhile. A failed lookup leaves written_ unset but does not
  // undo the commit.
  if (fstatat(file_->folderFd(), file_->name().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    written_ = FileId{info.st_dev, info.st_ino};
  }
  return Status::Ok();
}

namespace {

void ConvertPlannedFile(const Module &module, const ConvertOptions &options, bool strict,
                        const BatchWriting &writing, PlannedFile &planned) {
  const auto fail = [&planned](const std::string &reason) {
    planned.outcome = Outcome::kFailed;
    planned.reason = reason;
  };
  std::unique_ptr<File> file;
  // The input is opened before the output, so an input that cannot be opened causes no output or
  // folder to be made.
  const Status opened = OpenPath(planned.input, file);
  if (!opened.ok()) return fail(opened.message());
  planned.bytes = file->size();
  PlannedOutput out(writing);
  const Status ready = out.Open(planned.input, planned.output);
  if (!ready.ok()) return fail(ready.message());
  ConvertOptions mine = options;
  mine.title = BaseName(planned.input);
  // Takes the observer's place in this entry's own copy of the options; its count becomes part of
  // the verdict once the conversion is done.
  PastEndCounter pastEnd(*file);
  mine.observer = &pastEnd;
  wmh_run_result run{};
  const Status status = Convert(module, *file, mine, out, &run);
  if (!status.ok()) {
    if (status.code() == WMH_ERR_NOT_A_DOCUMENT) {
      planned.verdict = Judge(*file, run.open_result, 0);
      planned.judged = true;
    }
    // For an output error the writer's own message comes first, as it says what went wrong in the
    // write; the converter's status is used when there is none.
    const std::string &written = out.writeError();
    return fail(status.code() == WMH_ERR_OUTPUT && !written.empty() ? written : status.message());
  }
  planned.verdict = Judge(*file, run.open_result, pastEnd.count());
  planned.judged = true;
  // Judged before Commit on purpose: in strict mode a damaged input returns here and the output is
  // aborted, so an existing file is not replaced. Otherwise the output is committed and the damage
  // is kept as a warning.
  if (planned.verdict.damaged()) {
    if (strict) return fail(planned.verdict.text());
    planned.warning = planned.verdict.text();
  }
  const Status committed = out.Commit();
  if (!committed.ok()) return fail(committed.message());
  planned.written = out.written();
  planned.outcome = Outcome::kConverted;
}

}  // namespace

void ConvertPlanned(const Module &module, const ConvertOptions &options, bool strict,
                    const BatchWriting &writing, PlannedFile &planned) {
  // Running out of memory fails this entry alone, so the caller can go on with the next. By the
  // time the handler runs, unwinding has destroyed the PlannedOutput and so aborted an unfinished
  // output.
  try {
    ConvertPlannedFile(module, options, strict, writing, planned);
  } catch (const std::bad_alloc &) {
    planned.outcome = Outcome::kFailed;
    planned.reason = "out of memory";
  }
}

Status OpenReport(const std::string &path, const std::vector<PlannedFile> &files,
                  const std::shared_ptr<const FileIdSet> &inputs, OutputOpener &opener,
                  std::unique_ptr<OutputFile> &report) {
  // First by name and by what the path now is, before anything is made.
  const fs::path where = Absolute(path);
  const std::optional<FileIdentity> existing = IdentityOf(path);
  for (const PlannedFile &file : files) {
    const std::optional<FileIdentity> input = RegularIdentityOf(file.input);
    if ((existing && input && *existing == *input) || where == Absolute(file.input) ||
        where == Absolute(file.output)) {
      return {WMH_ERR_OUTPUT, "the report would replace " + file.input + " or its output"};
    }
  }
  OutputOptions options;
  options.protectedSet = inputs;
  const Status opened = opener.Open(path, options, report);
  if (!opened.ok()) return opened;
  // Then as the writer resolved it, through any link.
  if (const std::string clash = ReportClash(*report, files, inputs); !clash.empty()) {
    // The opened report is aborted and the pointer cleared, so the caller is not left with a
    // report it could still commit.
    opener.Finish(*report, false);
    report.reset();
    return {WMH_ERR_OUTPUT, clash};
  }
  return Status::Ok();
}

// Entries without a recorded identity, such as failed or skipped ones, are passed over.
void ProtectWritten(OutputFile &report, const std::vector<PlannedFile> &files) {
  for (const PlannedFile &file : files) {
    if (file.written) report.Protect(*file.written);
  }
}

std::string ReportLine(const PlannedFile &file) {
  // Indexed by the value of Outcome, so the order here must follow the enumerators.
  static const char *const kOutcomes[] = {"pending", "converted", "failed", "skipped"};
  std::string line = "{\"input\":" + JsonString(file.input) +
                     ",\"output\":" + JsonString(file.output) + ",\"status\":\"" +
                     kOutcomes[static_cast<int>(file.outcome)] + "\"";
  // One JSON object to a line. The byte count is the input's size, not the output's, and appears
  // with "replaced" for converted files only; a failed entry has its reason instead.
  if (file.outcome == Outcome::kConverted) {
    line += ",\"bytes\":" + std::to_string(file.bytes);
    line += std::string(",\"replaced\":") + (file.replaces ? "true" : "false");
  }
  if (!file.reason.empty()) line += ",\"reason\":" + JsonString(file.reason);
  if (!file.warning.empty()) line += ",\"warning\":" + JsonString(file.warning);
  return line + "}\n";
}

}  // namespace wmhost
