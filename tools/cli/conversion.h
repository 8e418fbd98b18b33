// One document converted to text, HTML, the event trace, ODT or DOCX, and
// the module set-up the decoding subcommands share.
#ifndef WORDMARC_TOOLS_CONVERSION_H
#define WORDMARC_TOOLS_CONVERSION_H

#include <memory>
#include <optional>
#include <string>

#include "arguments.h"
#include "charset/charset.h"
#include "common/sink.h"
#include "file/file.h"
#include "module/module.h"
#include "output_file.h"
#include "verdict/verdict.h"

namespace wmtool {

using wmhost::Charset;
using wmhost::Module;
using wmhost::PastEndCounter;
using wmhost::Verdict;

enum class OutputFormat { kText, kHtml, kEvents, kOdt, kDocx, kPdf, kPng };

std::optional<OutputFormat> ParseOutputFormat(const std::string &name);
// WMH_FORMAT_* of the format.
int FormatCode(OutputFormat format);
// ".txt", ".html", ".jsonl", ".odt", ".docx", ".pdf" or ".png".
const char *OutputExtension(OutputFormat format);
// ODT, DOCX, PDF and PNG: not text.
bool IsBinary(OutputFormat format);

struct ConversionSettings {
  OutputFormat format = OutputFormat::kText;
  bool expandTabs = false;
  const Charset *charset = &Charset::Latin1();
  std::string title;  // the HTML, ODT or DOCX title; the file's name when empty
  // Stop at breaks as a paging host does: the event trace shows every stop
  // as the module makes it; text and HTML come out as those of one chunk.
  bool chunked = false;
  // After the conversion, the balance of opens and closes on standard error.
  bool reportBalance = false;
  // PDF and PNG: the paper (WMH_PAPER_*), the PNG's page and width.
  int paper = WMH_PAPER_DEFAULT;
  int page = 1;
  int widthPixels = 800;
};

struct Conversion {
  // When no output file was given, the output.
  std::string output;
  int64_t inputBytes = 0;
  wmh_run_result run{};  // the counts of the run
  Verdict verdict;       // the judgement on a document the module read to its end
  std::string error;     // empty on success
  bool ok() const { return error.empty(); }
};

// The break policy of --chunked (or not) for an output format.
int BreakPolicy(OutputFormat format, bool chunked);

// Converts the open document file, named name (its HTML title by default).
// Writes the result to out as it is made, or keeps it in the result's output
// when out is null.
Conversion ConvertDocument(const wmhost::Module &module, wmhost::File &file,
                           const std::string &name, const ConversionSettings &settings,
                           OutputFile *out = nullptr);

// The options every decoding subcommand takes.
std::vector<OptionRule> DecodingOptions();
// Their help lines: --strict as the single-document commands read it, then
// the options of reading (--chunked, --buffer-kb, --module, --help), which
// info and convert print too.
extern const char *const kStrictHelp;
extern const char *const kReadingOptionsHelp;
// Prints the character sets for --help-charsets.
void PrintCharsets();
// Loads the module (--module) and sets option 112 (--buffer-kb); on failure
// returns null with error set.
std::unique_ptr<wmhost::Module> LoadModule(const Arguments &args, std::string &error);
// Reads --paper (a4, letter; default the locale's) into paper; false with
// error set when it names no paper.
bool PaperOption(const Arguments &args, int &paper, std::string &error);
// The help line of --paper.
extern const char *const kPaperHelp;
// Reads --charset; on failure returns null with error set.
const Charset *CharsetOption(const Arguments &args, std::string &error);
// --max-input-mb in bytes (WMH_READ_LIMIT_DEFAULT without it); nothing with error set.
std::optional<uint64_t> ReadLimitOption(const Arguments &args, std::string &error);

}  // namespace wmtool

#endif
