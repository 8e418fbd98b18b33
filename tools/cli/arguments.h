// Command-line parsing for the subcommands: long options (--name VALUE or
// --name=VALUE), short ones (-o VALUE), flags, and positional arguments;
// "-" is a positional argument and "--" ends the options.
#ifndef WORDMARC_TOOLS_ARGUMENTS_H
#define WORDMARC_TOOLS_ARGUMENTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wmtool {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;  // a batch in which some files failed
inline constexpr int kExitError = 2;

struct OptionRule {
  std::string name;  // the long name, without dashes
  char shortName = 0;
  bool takesValue = false;
};

class Arguments {
 public:
  // Parses args against rules; error() tells what was wrong.
  Arguments(const std::vector<std::string> &args, const std::vector<OptionRule> &rules);

  const std::string &error() const { return error_; }
  bool Has(const std::string &name) const { return values_.count(name) != 0; }
  std::optional<std::string> Value(const std::string &name) const;
  const std::vector<std::string> &positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

// A whole decimal number from low to high, or nothing.
std::optional<uint32_t> ParseCount(const std::string &text, uint32_t low, uint32_t high);

}  // namespace wmtool

#endif
