// The subcommand info: what each file is, and what the module is.
#include <cstdio>

#include "batch/input_listing.h"
#include "commands.h"
#include "common/json_text.h"
#include "conversion.h"
#include "verdict/verdict.h"

namespace wmtool {
namespace {

using wmhost::JsonString;
using wmhost::ListedInput;

const char *const kInfoHelp =
    "usage: wordmarc info [options] FILE|DIR...\n"
    "Prints the module's version text, identifier, format name and build stamp,\n"
    "then for each FILE, and each *.wm file (any case) in the tree under each DIR,\n"
    "whether it is a WordMARC document, its size and its paragraph and page-break\n"
    "counts.  The first line of a file says what it is:\n"
    "\n"
    "  WordMARC document (open result 0)\n"
    "  damaged WordMARC document (open result 0): ends inside a record (...)\n"
    "  accepted by the module (open result 0), but does not look like a WordMARC\n"
    "    document (...)\n"
    "  not a WordMARC document (open result 9)\n"
    "\n"
    "A page break and a paragraph break both reach the host as a break of type 1;\n"
    "the program tells them apart by the byte (4 or 13) that the module took just\n"
    "before the break.\n"
    "\n"
    "  --json             one JSON object per line: first the module,\n"
    "                     {\"module\":PATH,\"version\":...,\"identifier\":1018,\n"
    "                     \"format\":\"WORDMARC\",\"formatId\":120,\"built\":...}, then\n"
    "                     each file, {\"file\":PATH,\"size\":N,\"openResult\":0,\n"
    "                     \"document\":true,\"verdict\":V,\"paragraphs\":N,\n"
    "                     \"pageBreaks\":N}, V one of sound, ends inside a record,\n"
    "                     does not look like a document (these two with a\n"
    "                     \"detail\") and not a document (open result 9, without\n"
    "                     the counts); a file that cannot be read is\n"
    "                     {\"file\":PATH,\"error\":REASON}.  Bytes of a path that\n"
    "                     are not UTF-8 are written as U+FFFD\n"
    "  --strict           exit 2 unless every file is a sound WordMARC document\n";
// After the options.
const char *const kInfoStatusHelp =
    "\n"
    "Exit status 0 when every file could be read, a file that is not a document\n"
    "included (it is reported); 2 when a file cannot be read (or, with --strict,\n"
    "is not sound).\n";

// When error is set before the examination, run and verdict keep their defaults, so a reader has
// to test error before using the rest.
struct FileFacts {
  std::string path;
  std::string error;  // the file could not be read
  int64_t size = 0;
  wmh_run_result run{};
  Verdict verdict;
  // Needs both halves: LookAt stores the verdict even when Examine reports a failure, so the
  // verdict alone does not show that the file was read through.
  bool sound() const { return error.empty() && verdict.sound(); }
  // Breaks of type 1 that are not page breaks.
  int64_t paragraphs() const { return run.paragraphs + run.unknown_breaks; }
};

// Failures from three stages end up in facts.error: the problem the listing already found, a
// failed open, and a failed examination. The first two return at once, leaving size, run and
// verdict untouched. The path is set before them, so an error can still be reported under its
// file.
FileFacts LookAt(const Module &module, const ListedInput &input, bool chunked) {
  FileFacts facts;
  facts.path = input.path;
  facts.error = input.problem;
  if (!facts.error.empty()) return facts;
  std::unique_ptr<wmhost::File> file;
  const wmhost::Status opened = wmhost::OpenPath(input.path, file);
  if (!opened.ok()) {
    facts.error = opened.message();
    return facts;
  }
  wmhost::Examination found;
  const wmhost::Status status =
      wmhost::Examine(module, *file, chunked ? WMH_POLICY_STOP_RAW : WMH_POLICY_ONE_CHUNK, found);
  // Copied whatever the status says; the error set just below is what makes RunInfo and
  // PrintFactsJson pass over these values after a failure.
  facts.size = found.size;
  facts.run = found.run;
  facts.verdict = found.verdict;
  if (!status.ok()) facts.error = status.message();
  return facts;
}

// The JSON form stays on one line because the output is read as one object per line. Its %s places
// have no quotes around them in the format: JsonString supplies the quotes along with the
// escaping, while the two numbers go in as they are.
void PrintModule(const Module &module, bool json) {
  if (json) {
    std::printf(
        "{\"module\":%s,\"version\":%s,\"identifier\":%d,\"format\":%s,\"formatId\":%d,"
        "\"built\":%s}\n",
        JsonString(module.path()).c_str(), JsonString(module.VersionText()).c_str(),
        module.ModuleId(), JsonString(module.FormatName()).c_str(), module.FormatId(),
        JsonString(module.BuildStamp()).c_str());
    return;
  }
  std::printf("module %s\n", module.path().c_str());
  std::printf("  version:    %s\n", module.VersionText().c_str());
  std::printf("  identifier: %d\n", module.ModuleId());
  std::printf("  format:     %s (%d)\n", module.FormatName().c_str(), module.FormatId());
  std::printf("  built:      %s\n", module.BuildStamp().c_str());
}

// Expects facts without an error; RunInfo leaves out the others. The open result is tested first
// because the verdict wording applies only to a file the module accepted. The last branch takes
// every remaining reason. With open result 9 the output is the path, the refusal and the size,
// without counts.
void PrintFacts(const FileFacts &f) {
  std::printf("%s\n", f.path.c_str());
  const int open = f.run.open_result;
  if (open != 0) {
    std::printf("  not a WordMARC document (open result %d)\n", open);
  } else if (f.verdict.sound()) {
    std::printf("  WordMARC document (open result 0)\n");
  } else if (f.verdict.reason == WMH_REASON_ENDS_INSIDE_RECORD) {
    std::printf("  damaged WordMARC document (open result 0): %s\n", f.verdict.text().c_str());
  } else {
    std::printf("  accepted by the module (open result 0), but %s\n", f.verdict.text().c_str());
  }
  // int64_t is long on some platforms and long long on others; the cast makes the argument match
  // %lld on both.
  std::printf("  size:        %lld bytes\n", static_cast<long long>(f.size));
  if (open == 0) {
    std::printf("  paragraphs:  %lld\n", static_cast<long long>(f.paragraphs()));
    std::printf("  page breaks: %lld\n", static_cast<long long>(f.run.page_breaks));
  }
}

// Builds the object piece by piece and adds the closing brace last, since detail and the counts
// are optional. Unlike PrintFacts it also takes facts with an error, which become a complete
// object of path and error only.
void PrintFactsJson(const FileFacts &f) {
  std::string line = "{\"file\":" + JsonString(f.path);
  if (!f.error.empty()) {
    line += ",\"error\":" + JsonString(f.error) + "}";
    std::printf("%s\n", line.c_str());
    return;
  }
  const int open = f.run.open_result;
  // The verdict word is put between quotes without going through JsonString, so word() must return
  // text that needs no escaping.
  line += ",\"size\":" + std::to_string(f.size) + ",\"openResult\":" + std::to_string(open) +
          ",\"document\":" + (open == 0 ? "true" : "false") + ",\"verdict\":\"" + f.verdict.word() +
          "\"";
  if (f.verdict.damaged()) line += ",\"detail\":" + JsonString(f.verdict.detail);
  if (open == 0) {
    line += ",\"paragraphs\":" + std::to_string(f.paragraphs()) +
            ",\"pageBreaks\":" + std::to_string(f.run.page_breaks);
  }
  std::printf("%s}\n", line.c_str());
}

}  // namespace

// Returns the exit status. Option errors, help and a missing operand are dealt with before the
// module is loaded, so help works without a module. The module is described once, ahead of the
// files.
int RunInfo(const CommandArgs &argv) {
  // Only json is added here; the chunked, strict and help options asked for below have to come
  // from DecodingOptions.
  std::vector<OptionRule> rules = DecodingOptions();
  rules.push_back({"json", 0, false});
  const Arguments args(argv, rules);
  if (!args.error().empty()) {
    ReportError("info", args.error() + " (see 'wordmarc info --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s%s%s", kInfoHelp, kReadingOptionsHelp, kInfoStatusHelp);
    return kExitOk;
  }
  if (args.positional().empty()) {
    ReportError("info", "takes at least one FILE or DIR (see 'wordmarc info --help')");
    return kExitError;
  }
  std::string error;
  const std::unique_ptr<Module> module = LoadModule(args, error);
  if (!module) {
    ReportError("info", error);
    return kExitError;
  }
  const bool json = args.Has("json");
  PrintModule(*module, json);
  const bool chunked = args.Has("chunked");
  // Starts as success and can only change to kExitError. One unreadable file among ten still lets
  // the other nine be reported, and a later good file does not clear the status. If the listing
  // yields nothing, success stands.
  int status = kExitOk;
  for (const ListedInput &input : wmhost::ListInputs(args.positional())) {
    const FileFacts facts = LookAt(*module, input, chunked);
    // With --json a failure is both reported through ReportError and written as an object, so the
    // output still has a line for that file. The continue keeps failed facts away from PrintFacts.
    if (!facts.error.empty()) {
      ReportError(facts.path, facts.error);
      if (json) PrintFactsJson(facts);
      status = kExitError;
      continue;
    }
    json ? PrintFactsJson(facts) : PrintFacts(facts);
    if (args.Has("strict") && !facts.sound()) status = kExitError;
  }
  return status;
}

}  // namespace wmtool
