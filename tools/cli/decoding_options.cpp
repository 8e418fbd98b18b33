// The options every decoding subcommand shares: the module to load, its
// buffer size, the character set.
#include <cstdio>

#include "conversion.h"

namespace wmtool {
namespace {

// Supplies the options that the decoding subcommands have in common, along with the code that
// turns their values into a loaded module, a read limit and a character set. A subcommand starts
// its rule table from DecodingOptions, parses, then passes the Arguments to LoadModule,
// ReadLimitOption and CharsetOption. Each of these signals a bad value by returning null or an
// empty optional and setting error, which the caller reports.
constexpr uint32_t kMaxBufferKb = 1u << 20;
constexpr uint32_t kMaxInputMb = 1u << 20;

}  // namespace

// Each entry gives the long name, the short letter or 0 for none, and whether a value follows. A
// new entry also needs a line in kStrictHelp or kReadingOptionsHelp.
std::vector<OptionRule> DecodingOptions() {
  return {{"module", 0, true},  {"buffer-kb", 0, true},    {"chunked", 0, false},
          {"strict", 0, false}, {"max-input-mb", 0, true}, {"help", 'h', false}};
}

const char *const kStrictHelp =
    "  --strict           a document that looks damaged or foreign is an error\n"
    "                     (status 2, no output file is written; standard output\n"
    "                     has had the output all the same), not a warning\n";

const char *const kReadingOptionsHelp =
    "  --chunked          stop at breaks and read again, as a paging host does (by\n"
    "                     default the program answers 0 at paragraph and page\n"
    "                     breaks and 1 at the end: one chunk).  events then shows\n"
    "                     the module's raw paging, a stop at every break; the\n"
    "                     other outputs stay those of one chunk: they stop only\n"
    "                     where a break ends its record, and at each stop do what\n"
    "                     the module does after a paragraph break when decoding\n"
    "                     goes on (an open region ends, the indent goes back to 0,\n"
    "                     tabCount and indentTwips become 0 in the saved state),\n"
    "                     keeping the next chunk's repetition of attributes,\n"
    "                     spacing, indent and tab stops out of them\n"
    "  --buffer-kb N      the module's input buffer in kilobytes (global option\n"
    "                     112), 1 to 1048576; default: the module's 2048 bytes\n"
    "  --module PATH      the module to load instead of libwordmarc.so beside the\n"
    "                     program (else the installed one)\n"
    "  --max-input-mb N   read standard input into memory up to N MiB (default\n"
    "                     512); past it the file is refused with status 2\n"
    "  -h, --help         this help\n";

void PrintCharsets() {
  std::printf("character sets for --charset:\n");
  for (const auto &[name, description] : Charset::Names()) {
    std::printf("  %-28s %s\n", name.c_str(), description.c_str());
  }
}

std::unique_ptr<wmhost::Module> LoadModule(const Arguments &args, std::string &error) {
  // Parsed before loading, so a bad --buffer-kb costs no load; left empty, the module keeps its
  // own buffer size.
  std::optional<uint32_t> kilobytes;
  if (const auto value = args.Value("buffer-kb")) {
    kilobytes = ParseCount(*value, 1, kMaxBufferKb);
    if (!kilobytes) {
      error = "--buffer-kb takes a number of kilobytes from 1 to " + std::to_string(kMaxBufferKb) +
              ", not '" + *value + "'";
      return nullptr;
    }
  }
  // Without --module: the module beside the program, else the installed one.
  std::unique_ptr<wmhost::Module> module;
  wmhost::Status status = wmhost::Module::Load(args.Value("module").value_or(""), module);
  // The size is a setting of the loaded module, so it can only follow a successful load. Either
  // failure lands in the same check below, and returning null there releases a module already
  // loaded.
  if (status.ok() && kilobytes) status = module->SetBufferSizeKb(*kilobytes);
  if (!status.ok()) {
    error = status.message();
    return nullptr;
  }
  return module;
}

std::optional<uint64_t> ReadLimitOption(const Arguments &args, std::string &error) {
  const auto value = args.Value("max-input-mb");
  if (!value) return WMH_READ_LIMIT_DEFAULT;
  const std::optional<uint32_t> megabytes = ParseCount(*value, 1, kMaxInputMb);
  if (!megabytes) {
    error = "--max-input-mb takes a number of MiB from 1 to " + std::to_string(kMaxInputMb) +
            ", not '" + *value + "'";
    return std::nullopt;
  }
  // Widened to 64 bits before the shift: 4096 MiB becomes 4294967296 bytes, which a 32-bit shift
  // would turn into 0. The largest accepted value, 1048576, gives 2 to the power 40.
  return uint64_t{*megabytes} << 20;
}

// An unknown name returns null with error set; otherwise error is left alone.
const Charset *CharsetOption(const Arguments &args, std::string &error) {
  const std::string name = args.Value("charset").value_or("latin1");
  const Charset *set = Charset::Named(name);
  if (set == nullptr) error = "unknown character set '" + name + "' (see --help-charsets)";
  return set;
}

}  // namespace wmtool
