// The subcommand make: writer source to a WordMARC file.
#include <cstdio>
#include <memory>

#include "arguments.h"
#include "commands.h"
#include "document_writer.h"
#include "host_file.h"
#include "output_file.h"

namespace wmtool {
namespace {

const char *const kMakeHelp =
    "usage: wordmarc make [options] SOURCE|- -o OUT\n"
    "Writes the WordMARC document that the source text describes (see the README's\n"
    "\"Source language\"): a paragraph per line, {commands} for everything else.\n"
    "  -o, --output OUT   the document to write (- for standard output)\n"
    "  --charset NAME     the 8-bit character set for characters beyond ASCII (default latin1)\n"
    "  -h, --help         this help\n";

}  // namespace

int RunMake(const CommandArgs &argv) {
  const Arguments args(argv, {{"output", 'o', true}, {"charset", 0, true}, {"help", 'h', false}});
  if (!args.error().empty()) {
    ReportError("make", args.error() + " (see 'wordmarc make --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s", kMakeHelp);
    return kExitOk;
  }
  if (args.positional().size() != 1 || !args.Has("output")) {
    ReportError("make", "takes one SOURCE and -o OUT (see 'wordmarc make --help')");
    return kExitError;
  }
  const std::string name = args.Value("charset").value_or("latin1");
  const Charset *charset = Charset::Named(name);
  if (charset == nullptr) {
    ReportError("make", "unknown character set '" + name + "'");
    return kExitError;
  }
  const std::string &sourcePath = args.positional()[0];
  std::string error;
  std::string source;
  if (!ReadWholeFile(sourcePath, source, error)) {
    ReportError(sourcePath, error);
    return kExitError;
  }
  const writer::WriteResult written = writer::WriteDocument(source, *charset);
  if (!written.ok()) {
    ReportError(sourcePath + ":" + std::to_string(written.errorLine), written.error);
    return kExitError;
  }
  const std::string out = *args.Value("output");
  const std::string_view bytes(reinterpret_cast<const char *>(written.bytes.data()),
                               written.bytes.size());
  if (!WriteOutputFile(out, bytes, error)) {
    ReportError(out, error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace wmtool
