// One document converted to text, HTML or the event trace, and the module
// set-up the decoding subcommands share.
#ifndef WORDMARC_TOOLS_CONVERSION_H
#define WORDMARC_TOOLS_CONVERSION_H

#include <memory>
#include <optional>
#include <string>

#include "arguments.h"
#include "charset.h"
#include "damage_check.h"
#include "module_loader.h"
#include "output_file.h"
#include "session.h"

namespace wmtool {

enum class OutputFormat { kText, kHtml, kEvents };

std::optional<OutputFormat> ParseOutputFormat(const std::string &name);
// ".txt", ".html" or ".jsonl".
const char *OutputExtension(OutputFormat format);

struct ConversionSettings {
  OutputFormat format = OutputFormat::kText;
  bool expandTabs = false;
  const Charset *charset = &Charset::Latin1();
  std::string title;  // the HTML title; the file's name when empty
  SessionOptions session;
};

struct Conversion {
  // When no output file was given; after a failure, the event trace so far.
  std::string output;
  int64_t inputBytes = 0;
  SessionResult session;
  DamageReport damage;  // the judgement on a document the module read to its end
  std::string error;    // empty on success
  bool ok() const { return error.empty(); }
};

// Converts the open document file, named name (its HTML title by default).
// Writes the result to out as it is made, or keeps it in the result's output
// when out is null.
Conversion ConvertDocument(const Module &module, DocumentFile &file, const std::string &name,
                           const ConversionSettings &settings, OutputFile *out = nullptr);

// Whether the document the module read looks sound.
DamageReport JudgeDocument(const DocumentFile &file, const SessionResult &session);

// The options every decoding subcommand takes.
std::vector<OptionRule> DecodingOptions();
// Their help lines.
extern const char *const kDecodingOptionsHelp;
// Prints the character sets for --help-charsets.
void PrintCharsets();
// Loads the module (--module) and sets option 112 (--buffer-kb); on failure
// returns null with error set.
std::unique_ptr<Module> LoadModule(const Arguments &args, std::string &error);
// Reads --charset; on failure returns null with error set.
const Charset *CharsetOption(const Arguments &args, std::string &error);

}  // namespace wmtool

#endif
