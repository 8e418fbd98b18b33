// The program's temporary files, made by the host library's output writer
// beside each destination.  Each one is registered while it exists, so that
// an interruption (SIGINT, SIGTERM, SIGHUP) removes them all before the
// program exits with 128 + the signal's number; the folders they are made
// in are swept once per run of the temporaries that gone processes left
// (see output/temporary_name.h in the library for which those are).
//
// The registry is process-wide state of the program, kept for the signal
// handling; it is safe to use from several threads.
#ifndef WORDMARC_TOOLS_TEMPORARY_FILES_H
#define WORDMARC_TOOLS_TEMPORARY_FILES_H

#include <functional>
#include <memory>
#include <string>

#include "common/status.h"
#include "output/output_file.h"

namespace wmtool {

// Opens the output with the registry locked, registers its temporary and
// sweeps its folder when this run has not yet.
wmhost::Status OpenRegistered(const std::string &path, const wmhost::OutputOptions &options,
                              std::unique_ptr<wmhost::OutputFile> &file);

// Commits (or, with commit false, aborts) where no interruption can come
// between, and forgets the temporary.
wmhost::Status FinishRegistered(wmhost::OutputFile &file, bool commit);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts later) and gives them to a thread of their own, which
// removes every temporary and ends the program with status 128 + the
// signal.  A signal that was ignored when the program started stays
// ignored.  Call first in main, before any other thread exists.
void HandleInterruptions();

}  // namespace wmtool

#endif
