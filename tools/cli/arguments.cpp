/*
 * Turns a subcommand's argument list into option values, positional arguments and, when something
 * is wrong, one error text. The constructor does the whole parse in a single pass and stops at the
 * first error, so a caller has to look at error() before it relies on the rest. ParseCount checks
 * a number given as text, and ReportError prints one message line.
 */
#include "arguments.h"

#include <charconv>
#include <cstdio>

#include "commands.h"
#include "output/terminal_name.h"

namespace wmtool {

Arguments::Arguments(const std::vector<std::string> &args, const std::vector<OptionRule> &rules) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size() && error_.empty(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRule *rule = nullptr;
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      std::string name = arg.substr(2);
      // The first equals sign splits, so --output=a=b gives output the value a=b.
      const size_t equals = name.find('=');
      if (equals != std::string::npos) {
        inlineValue = name.substr(equals + 1);
        name.resize(equals);
      }
      for (const OptionRule &s : rules) {
        if (s.name == name) rule = &s;
      }
    } else if (arg.size() == 2) {
      for (const OptionRule &s : rules) {
        if (s.shortName != 0 && s.shortName == arg[1]) rule = &s;
      }
    }
    if (rule == nullptr) {
      error_ = "unknown option '" + arg + "'";
      break;
    }
    if (!rule->takesValue) {
      if (inlineValue) error_ = "option '--" + rule->name + "' takes no value";
      values_[rule->name] = "";
      continue;
    }
    if (inlineValue) {
      values_[rule->name] = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like: after -o, even --strict becomes the
      // value.
      values_[rule->name] = args[++i];
    } else {
      error_ = "option '" + arg + "' needs a value";
    }
  }
}

std::optional<std::string> Arguments::Value(const std::string &name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<uint32_t> ParseCount(const std::string &text, uint32_t low, uint32_t high) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so 12x is refused because the end
  // was not reached; a number beyond 32 bits sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

void ReportError(const std::string &what, const std::string &reason) {
  // File names reach the terminal with their control characters escaped.
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, wmhost::EscapeForTerminal(what).c_str(),
               wmhost::EscapeForTerminal(reason).c_str());
}

}  // namespace wmtool
