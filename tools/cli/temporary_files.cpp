#include "temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace wmtool {
namespace {

constexpr std::string_view kMarker = ".wordmarc-tmp-";
constexpr size_t kRandomPart = 6;  // the XXXXXX of mkstemp
// Room for the marker, the process id, the machine's name and the random
// part within the 255 bytes a name may have.
constexpr size_t kMaxBaseName = 160;
constexpr size_t kMaxHostName = 24;

struct Registry {
  std::mutex mutex;
  std::set<std::string> paths;
  std::set<std::string> sweptFolders;
};

Registry &TheRegistry() {
  static Registry registry;
  return registry;
}

// The machine's name as it goes into names: letters and digits only.
const std::string &HostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::string t;
    for (const char *c = name; *c != '\0' && t.size() < kMaxHostName; ++c) {
      if (std::isalnum(static_cast<unsigned char>(*c))) t.push_back(*c);
    }
    return t.empty() ? std::string("host") : t;
  }();
  return tag;
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Removes, once per folder and run, the temporaries of processes that are gone.
void SweepFolderLocked(Registry &registry, const std::string &folder) {
  if (!registry.sweptFolders.insert(folder).second) return;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent *entry = readdir(dir)) {
    const std::optional<pid_t> owner = TemporaryOwner(entry->d_name);
    if (!owner || *owner == getpid() || !ProcessIsGone(*owner)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace

std::optional<pid_t> TemporaryOwner(std::string_view name) {
  // NAME.wordmarc-tmp-PID-HOST-XXXXXX
  const size_t marker = name.rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  std::string_view rest = name.substr(marker + kMarker.size());
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data() || pid <= 0) return std::nullopt;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  const std::string expected = "-" + HostTag() + "-";
  if (rest.size() != expected.size() + kRandomPart || rest.substr(0, expected.size()) != expected) {
    return std::nullopt;
  }
  return pid;
}

int CreateTemporaryFor(const std::string &target, mode_t mode, std::string &path,
                       std::string &error) {
  const std::string folder = FolderOf(target);
  const size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.size() > kMaxBaseName) base.resize(kMaxBaseName);
  std::string name = (folder == "/" ? "" : folder) + "/" + base + std::string(kMarker) +
                     std::to_string(getpid()) + "-" + HostTag() + "-XXXXXX";
  if (slash == std::string::npos) name = name.substr(2);  // "./" left out
  Registry &registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  SweepFolderLocked(registry, folder);
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // mkstemp makes the file private; the output gets the mode it is meant to have.
  fchmod(fd, mode);
  registry.paths.insert(name);
  path = name;
  return fd;
}

bool FinishTemporary(const std::string &path,
                     const std::function<bool(std::string &error)> &putInPlace,
                     std::string &error) {
  Registry &registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const bool placed = putInPlace(error);
  unlink(path.c_str());  // gone already when it was renamed
  registry.paths.erase(path);
  return placed;
}

void RemoveTemporary(const std::string &path) {
  Registry &registry = TheRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  unlink(path.c_str());
  registry.paths.erase(path);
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
      // The lock is never given back: no temporary is made or put in place
      // from here on, and none of those made is left behind.
      Registry &registry = TheRegistry();
      registry.mutex.lock();
      for (const std::string &path : registry.paths) unlink(path.c_str());
      _exit(128 + signal);
    }
  }).detach();
}

}  // namespace wmtool
