// The subcommand info: what each file is, and what the module is.
#include <cstdio>

#include "commands.h"
#include "conversion.h"

namespace wmtool {
namespace {

const char *const kInfoHelp =
    "usage: wordmarc info [options] FILE...\n"
    "Prints the module's identity, then for each file whether it is a WordMARC\n"
    "document (the open result), its size and its paragraph and page-break counts.\n";

// Counts breaks only: the sink makes no output.
class NullSink : public Sink {};

}  // namespace

int RunInfo(const CommandArgs &argv) {
  const Arguments args(argv, DecodingOptions());
  if (!args.error().empty()) {
    ReportError("info", args.error() + " (see 'wordmarc info --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s", kInfoHelp);
    return kExitOk;
  }
  if (args.positional().empty()) {
    ReportError("info", "takes at least one FILE (see 'wordmarc info --help')");
    return kExitError;
  }
  std::string error;
  const std::unique_ptr<Module> module = LoadModule(args, error);
  if (!module) {
    ReportError("info", error);
    return kExitError;
  }
  std::printf("module %s\n", module->path().c_str());
  std::printf("  version:    %s\n", module->VersionText().c_str());
  std::printf("  identifier: %d\n", module->ModuleId());
  std::printf("  format:     %s (%d)\n", module->FormatName().c_str(), module->FormatId());
  std::printf("  built:      %s\n", module->BuildStamp().c_str());
  SessionOptions options;
  options.chunked = args.Has("chunked");
  int status = kExitOk;
  for (const std::string &path : args.positional()) {
    std::unique_ptr<DocumentFile> file = DocumentFile::Open(path, error);
    if (!file) {
      ReportError(path, error);
      status = kExitError;
      continue;
    }
    NullSink sink;
    const SessionResult r = RunDocument(*module, *file, sink, options);
    std::printf("%s\n", path.c_str());
    if (r.openResult == 0) {
      std::printf("  WordMARC document (open result 0)\n");
    } else {
      std::printf("  not a WordMARC document (open result %d)\n", r.openResult);
    }
    std::printf("  size:        %lld bytes\n", static_cast<long long>(file->size()));
    if (r.openResult == 0) {
      std::printf("  paragraphs:  %d\n", r.paragraphs);
      std::printf("  page breaks: %d\n", r.pageBreaks);
    } else if (!r.ok() && r.openResult != 9) {
      ReportError(path, r.error);
      status = kExitError;
    }
  }
  return status;
}

}  // namespace wmtool
