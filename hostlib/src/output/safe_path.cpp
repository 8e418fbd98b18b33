/*
 * Walks a path one name at a time, holding an O_PATH descriptor of the folder reached so far and a
 * queue of the names still to come. A link that may be followed is read and its parts go to the
 * front of the queue, so its target passes the same checks as the path itself. ResolveFolder uses
 * that walk to find the parent and the last name, then opens the last name itself.
 */
#include "output/safe_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace wmhost {
namespace {

constexpr int kMaxLinkHops = 40;

// Empty parts are kept: "/a//b/" gives "", "a", "", "b", "". The walk skips one in the middle,
// while one at the end tells it that the path names a folder.
std::deque<std::string> Components(const std::string &path) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    parts.emplace_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

Status Failure(const std::string &what) { return {WMH_ERR_OUTPUT, what}; }

constexpr const char *kUntrusted =
    "a symbolic link that another user could have made (in a folder others may write to): "
    "not followed";

}  // namespace

// The check for self-assignment matters: without it the descriptor would be closed and then kept
// as if still open.
UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

bool LinkIsTrusted(const struct stat &link, const struct stat &folder) {
  if (link.st_uid == geteuid()) return true;
  return link.st_uid == folder.st_uid && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The last name need not exist, as a new output does not. resolved is filled in only when the
// result is Ok.
Status ResolveOutputPath(int start, const std::string &path, const PathRules &rules,
                         ResolvedPath &resolved) {
  if (path.empty()) return Failure("an empty path");
  std::deque<std::string> parts = Components(path);
  // For an absolute path openat disregards start, so one call serves both cases.
  UniqueFd folder(openat(start, path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return Failure(std::strerror(errno));
  std::string walked = path[0] == '/' ? "" : ".";  // for messages: the path up to here
  int hops = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (part.empty() || part == ".") {
      if (last) return Failure("is a directory");
      continue;
    }
    const std::string here = walked + "/" + part;
    // The problem is the output's own name, or a folder on the way to it.
    const std::string where = last ? "" : here + ": ";
    struct stat own {};
    bool exists = fstatat(folder.get(), part.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    // ENOENT alone is no failure yet: a missing last name is a new file, and a missing folder may
    // still be made below.
    if (!exists && errno != ENOENT) return Failure(std::strerror(errno));
    if (exists && S_ISLNK(own.st_mode)) {
      if (!rules.followLinks || (last && !rules.finalLink)) {
        return Failure(where + "is a symbolic link, which is not followed here");
      }
      struct stat holder {};
      if (fstat(folder.get(), &holder) != 0) return Failure(std::strerror(errno));
      if (!LinkIsTrusted(own, holder)) return Failure(where + kUntrusted);
      if (last) {
        // A device, a FIFO or a descriptor link such as /dev/stdout is
        // opened through the link itself: its target may have no name.
        struct stat target {};
        // A link whose target is missing, a regular file or a folder fails this test and is
        // resolved name by name below, so a dangling link leads to the name it points at.
        if (fstatat(folder.get(), part.c_str(), &target, 0) == 0 && !S_ISREG(target.st_mode) &&
            !S_ISDIR(target.st_mode)) {
          resolved.folder = std::move(folder);
          resolved.name = part;
          resolved.throughLink = true;
          return Status::Ok();
        }
      }
      // The count runs over the whole walk, so a loop such as a -> b -> a ends at the 41st link.
      if (++hops > kMaxLinkHops) return Failure(std::strerror(ELOOP));
      // The spare bytes serve links whose st_size is 0, as many in /proc have. readlinkat does not
      // say when it cuts a target short, so a result that fills the buffer ends the walk.
      std::vector<char> target(static_cast<size_t>(own.st_size) + 256);
      const ssize_t n = readlinkat(folder.get(), part.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
        return Failure(std::strerror(errno));
      }
      const std::string next(target.data(), static_cast<size_t>(n));
      std::deque<std::string> more = Components(next);
      // The target's parts come before what is left: with "b/c" to go, a link to "x/y" leaves "x",
      // "y", "b", "c".
      more.insert(more.end(), parts.begin(), parts.end());
      parts = std::move(more);
      // A relative target goes on from the folder that holds the link, which is still open in
      // folder; an absolute one starts again at the root.
      if (next[0] == '/') {
        folder = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        walked = "";
        if (!folder) return Failure(std::string("/: ") + std::strerror(errno));
      }
      continue;
    }
    if (last) {
      resolved.folder = std::move(folder);
      resolved.name = part;
      resolved.throughLink = false;
      return Status::Ok();
    }
    if (!exists && rules.makeFolders) {
      if (mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
        return Failure(std::strerror(errno));
      }
      parts.push_front(part);  // looked at again: made now, or by someone else meanwhile
      continue;
    }
    // O_NOFOLLOW covers the time since the fstatat above: a link put there meanwhile is not
    // entered.
    UniqueFd next(
        openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      if (errno == ELOOP) {
        parts.push_front(part);  // became a link since it was looked at
        continue;
      }
      return Failure(std::strerror(errno));
    }
    folder = std::move(next);
    walked = here;
  }
  return Failure("is a directory");
}

Status ResolveFolder(const std::string &given, const PathRules &rules, UniqueFd &folder) {
  // The walk refuses a path that ends in a slash, so "out//" becomes "out" here; a lone "/" stays.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The walk would refuse these, as they leave no last name to look up in a parent. An empty path
  // means the current folder here.
  if (path.empty() || path == "." || path == "/") {
    folder = UniqueFd(open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder ? Status::Ok() : Failure(std::strerror(errno));
  }
  Status status;
  ResolvedPath holder;
  status = ResolveOutputPath(AT_FDCWD, path, rules, holder);
  if (!status.ok()) return status;
  if (holder.throughLink) return Failure("not a folder");
  // The walk makes only the folders before the last name, so the last is made here. EEXIST may
  // also mean a file of that name, which the O_DIRECTORY open below turns down.
  if (rules.makeFolders && mkdirat(holder.folder.get(), holder.name.c_str(), 0777) != 0 &&
      errno != EEXIST) {
    return Failure(std::strerror(errno));
  }
  UniqueFd opened(openat(holder.folder.get(), holder.name.c_str(),
                         O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened) {
    return Failure(errno == ENOTDIR ? "not a folder" : std::strerror(errno));
  }
  folder = std::move(opened);
  return Status::Ok();
}

}  // namespace wmhost
