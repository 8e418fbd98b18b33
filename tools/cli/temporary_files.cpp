#include "temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "output/temporary_name.h"

namespace wmtool {
namespace {

struct Registry {
  // Held shared while a temporary is made and registered, or put in place
  // and forgotten, so that the outputs of several threads are opened and
  // committed at once; held alone by the interruption, which then finds
  // every temporary that exists registered.
  std::shared_mutex gate;
  std::mutex mutex;  // the two tables, a moment at a time
  // Each temporary as its folder's descriptor and its name there: removed
  // right even when links led to the folder.
  std::map<const wmhost::OutputFile *, std::pair<int, std::string>> temporaries;
  std::set<std::pair<dev_t, ino_t>> sweptFolders;
};

Registry &TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

wmhost::Status OpenRegistered(const std::string &path, const wmhost::OutputOptions &options,
                              std::unique_ptr<wmhost::OutputFile> &file) {
  Registry &registry = TheRegistry();
  const std::shared_lock<std::shared_mutex> open(registry.gate);
  wmhost::Status status = wmhost::OutputFile::Open(path, options, file);
  if (!status.ok() || file->temporaryName().empty()) return status;
  bool sweep = false;
  {
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.temporaries[file.get()] = {file->folderFd(), file->temporaryName()};
    sweep = registry.sweptFolders.insert({file->folder().device, file->folder().inode}).second;
  }
  // Ours is not stale: its process is this one.
  if (sweep) wmhost::SweepStaleTemporaries(file->folderFd());
  return status;
}

wmhost::Status FinishRegistered(wmhost::OutputFile &file, bool commit) {
  Registry &registry = TheRegistry();
  const std::shared_lock<std::shared_mutex> finish(registry.gate);
  wmhost::Status status;
  if (commit) {
    status = file.Commit();
  } else {
    file.Abort();
  }
  const std::lock_guard<std::mutex> lock(registry.mutex);
  registry.temporaries.erase(&file);
  return status;
}

void HandleInterruptions() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) continue;
      // The gate is never given back: no temporary is made or put in place
      // from here on, and none of those made is left behind.
      Registry &registry = TheRegistry();
      registry.gate.lock();
      registry.mutex.lock();
      for (const auto &[file, where] : registry.temporaries) {
        unlinkat(where.first, where.second.c_str(), 0);
      }
      _exit(128 + signal);
    }
  }).detach();
}

}  // namespace wmtool
