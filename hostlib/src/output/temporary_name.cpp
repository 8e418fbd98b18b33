/*
 * Builds temporary names that tell who made them, and reads them back to remove the ones whose
 * process is gone. NewTemporaryName and TemporaryOwner use the same tags and the same layout, so a
 * change to one must be made in the other. The sweep asks TemporaryOwner about each folder entry,
 * then whether that process still exists.
 */
#include "output/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace wmhost {
namespace {

// TemporaryOwner compares this length exactly, so after a change it no longer recognises
// temporaries named before.
constexpr size_t kRandomPart = 12;
// Room for the marker, the process id, the host, the namespace and the
// random part within the 255 bytes a name may have.
constexpr size_t kMaxBaseName = 150;
// The longest name is then 150 + 14 for the marker + 10 for the process id + 24 + 20 for the inode
// + 12 + 3 dashes = 233 bytes.
constexpr size_t kMaxHostName = 24;

std::string HostTag() {
  char name[256] = {};
  // The last byte is held back, so the name ends in NUL even when it was cut.
  gethostname(name, sizeof name - 1);
  std::string tag;
  for (const char *c = name; *c != '\0' && tag.size() < kMaxHostName; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) tag.push_back(*c);
  }
  return tag.empty() ? std::string("host") : tag;
}

// The process id namespace this process lives in; "0" where it cannot be told.
std::string NamespaceTag() {
  struct stat info {};
  if (stat("/proc/self/ns/pid", &info) != 0) return "0";
  return std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::string RandomPart() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kRandomPart] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // the kernel always has randomness for getrandom(0)
    got += static_cast<size_t>(n);
  }
  std::string part;
  // The - 1 leaves out the closing NUL, which makes 62 characters: byte 200 gives 200 % 62 = 14,
  // an "o".
  for (unsigned char b : bytes) part.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  return part;
}

// Signal 0 only tests. EPERM means that the process exists but belongs to another user, so ESRCH
// alone counts as gone.
bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string NewTemporaryName(std::string_view base) {
  if (base.size() > kMaxBaseName) base = base.substr(0, kMaxBaseName);
  return std::string(base) + std::string(kTemporaryMarker) + std::to_string(getpid()) + "-" +
         HostTag() + "-" + NamespaceTag() + "-" + RandomPart();
}

std::optional<pid_t> TemporaryOwner(std::string_view name) {
  // The last marker counts, because the output's own name may contain one too.
  const size_t marker = name.rfind(kTemporaryMarker);
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  std::string_view rest = name.substr(marker + kTemporaryMarker.size());
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  // from_chars accepts a minus sign, and kill takes zero and negative numbers as process groups,
  // so only positive ids pass.
  if (ec != std::errc() || end == rest.data() || pid <= 0) return std::nullopt;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  const std::string expected = "-" + HostTag() + "-" + NamespaceTag() + "-";
  if (rest.size() != expected.size() + kRandomPart || rest.substr(0, expected.size()) != expected) {
    return std::nullopt;
  }
  return pid;
}

void SweepStaleTemporaries(int folderFd) {
  // An O_PATH descriptor cannot be listed, so "." is opened afresh for reading; closedir closes
  // this one and leaves folderFd open.
  const int listing = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR *dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  while (const dirent *entry = readdir(dir)) {
    const std::optional<pid_t> owner = TemporaryOwner(entry->d_name);
    if (!owner || *owner == getpid() || !ProcessIsGone(*owner)) continue;
    struct stat info {};
    if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
      unlinkat(folderFd, entry->d_name, 0);
    }
  }
  closedir(dir);
}

}  // namespace wmhost
