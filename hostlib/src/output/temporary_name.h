// Names of the output writer's temporaries, and the sweep of the ones that
// a killed run left behind.  A temporary is named
//   NAME.wordmarc-tmp-PID-HOST-NAMESPACE-RANDOM
// so that a later run can tell whose it was: the process id counts only on
// this host (HOST, letters and digits of its name) and in this process id
// namespace (NAMESPACE, the inode of /proc/self/ns/pid), and the random
// part makes the name impossible to guess beforehand.
#ifndef WORDMARC_HOST_OUTPUT_TEMPORARY_NAME_H
#define WORDMARC_HOST_OUTPUT_TEMPORARY_NAME_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace wmhost {

inline constexpr std::string_view kTemporaryMarker = ".wordmarc-tmp-";

// A fresh temporary name for an output named base.
std::string NewTemporaryName(std::string_view base);

// Who made the temporary called name: the process id, when the name is one
// of ours made on this host in this process id namespace.
std::optional<pid_t> TemporaryOwner(std::string_view name);

// Removes from the folder the temporaries of processes that are gone: only
// regular files owned by the caller, named as this host and namespace name
// them, whose process no longer exists.  Never follows a link.
void SweepStaleTemporaries(int folderFd);

}  // namespace wmhost

#endif
