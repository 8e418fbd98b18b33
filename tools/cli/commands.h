// The subcommands of the program.  Each takes the arguments after its name
// and returns the exit status.
#ifndef WORDMARC_TOOLS_COMMANDS_H
#define WORDMARC_TOOLS_COMMANDS_H

#include <string>
#include <vector>

namespace wmtool {

using CommandArgs = std::vector<std::string>;

int RunText(const CommandArgs &args);
int RunHtml(const CommandArgs &args);
int RunEvents(const CommandArgs &args);
int RunOdt(const CommandArgs &args);
int RunDocx(const CommandArgs &args);
int RunPdf(const CommandArgs &args);
int RunPng(const CommandArgs &args);
int RunInfo(const CommandArgs &args);
int RunMake(const CommandArgs &args);
int RunConvert(const CommandArgs &args);

// The tool's version, and with the module's when it can be loaded.
int RunVersion(const CommandArgs &args);

// The program's name in messages.
inline constexpr const char *kProgram = "wordmarc";

// "wordmarc: what: reason" on standard error.
void ReportError(const std::string &what, const std::string &reason);

}  // namespace wmtool

#endif
