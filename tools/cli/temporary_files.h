// The program's temporary files: output written beside its destination and
// put in place when complete.  Each one is registered while it exists, so
// that an interruption (SIGINT, SIGTERM, SIGHUP) removes them all before the
// program exits with 128 + the signal's number.  Their names carry the
// process id and the machine's name, so that a later run removes those left
// by a process that was killed outright and is gone, never those of a run
// still going on.
//
// The registry is process-wide state of the program, kept for the signal
// handling; it is safe to use from several threads.
#ifndef WORDMARC_TOOLS_TEMPORARY_FILES_H
#define WORDMARC_TOOLS_TEMPORARY_FILES_H

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wmtool {

// Creates a temporary file for target in target's folder with the given
// mode, first removing the ones that gone processes left in that folder.
// Returns its descriptor and sets path; -1 with error set on failure.
int CreateTemporaryFor(const std::string &target, mode_t mode, std::string &path,
                       std::string &error);

// Runs putInPlace (which renames or copies the temporary to its destination)
// where no interruption can come between, then removes the temporary if it
// is still there and forgets it.  Returns what putInPlace returned.
bool FinishTemporary(const std::string &path,
                     const std::function<bool(std::string &error)> &putInPlace, std::string &error);

// Removes the temporary and forgets it.
void RemoveTemporary(const std::string &path);

// The process id in the name of a temporary made on this machine, or
// nothing when name is not one.
std::optional<pid_t> TemporaryOwner(std::string_view name);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts later) and gives them to a thread of their own, which
// removes every temporary and ends the program with status 128 + the
// signal.  A signal that was ignored when the program started stays
// ignored.  Call first in main, before any other thread exists.
void HandleInterruptions();

}  // namespace wmtool

#endif
