/*
 * Serves a byte vector through a table of C-style callbacks and keeps a record of how the caller
 * used it. Each callback finds its MemoryFile through the owner pointer stored next to the table,
 * takes the next number from a call counter, compares it with the fault settings and appends a
 * HostCall to the log, failed calls included. The 32-bit and 64-bit forms of seek and tell share
 * one position and one counter per operation. The counters are not reset here, so a fault index
 * counts from the object's construction.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace wmtest {

std::string HostCall::ToString() const {
  std::ostringstream out;
  switch (kind) {
    case kRead: out << "read(" << a << ") -> " << b; break;
    case kSeek: out << "seek(" << a << ", " << b << ")"; break;
    case kSeek64: out << "seek64(" << a << ", " << b << ")"; break;
    case kTell: out << "tell -> " << b; break;
    case kTell64: out << "tell64 -> " << b; break;
    case kQuery: out << "query(" << a << ")"; break;
  }
  // A tell64 line carries no result: a tell at 5 prints "tell -> 5 = 0", a tell64 "tell64 -> 5". A
  // failed tell64 still shows, because its reported position is logged as -1.
  if (kind != kTell64) out << " = " << result;
  return out.str();
}

// Of() casts the HostFile pointer straight to Self, so host has to remain the first member of that
// struct.
MemoryFile::MemoryFile(std::vector<uint8_t> bytes, bool offer64) : data(std::move(bytes)) {
  std::memset(&self_.host, 0, sizeof self_.host);
  self_.owner = this;
  self_.host.read = &Read;
  self_.host.seek = &Seek;
  self_.host.tell = &Tell;
  self_.host.query = &Query;
  self_.host.seek64 = &Seek64;
  self_.host.tell64 = &Tell64;
  SetPaths(offer64 ? 0 : 1, offer64);
}

// The query answer and the slots are set separately, so a test can make them disagree.
void MemoryFile::SetPaths(int32_t queryAnswer, bool slots64Filled) {
  queryAnswer_ = queryAnswer;
  self_.host.seek64 = slots64Filled ? &Seek64 : nullptr;
  self_.host.tell64 = slots64Filled ? &Tell64 : nullptr;
}

int MemoryFile::Count(HostCall::Kind kind) const {
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [kind](const HostCall &c) { return c.kind == kind; }));
}

std::string MemoryFile::LogText(size_t from) const {
  std::string text;
  for (size_t i = from; i < log.size(); ++i) text += log[i].ToString() + "\n";
  return text;
}

int32_t MemoryFile::Read(HostFile *f, void *buf, uint32_t wanted, uint32_t *count) {
  MemoryFile *m = Of(f);
  const int call = m->readCalls_++;
  m->bytesRequested += wanted;
  const bool fail = call == m->failReadAt ||
                    (m->failAllReadsFromThenOn && m->failReadAt >= 0 && call >= m->failReadAt);
  if (fail) {
    *count = 12345;  // garbage the module must disregard
    m->log.push_back({HostCall::kRead, wanted, 0, -1});
    return -1;
  }
  // SeekTo accepts positions past the end, so the remainder can be negative: 10 bytes at position
  // 15 give -5, raised to 0, and the read succeeds with a count of 0.
  int64_t left = static_cast<int64_t>(m->data.size()) - m->position;
  if (left < 0) left = 0;
  uint32_t n = static_cast<uint32_t>(std::min<int64_t>(wanted, left));
  if (m->maxReadBytes != 0) n = std::min(n, m->maxReadBytes);
  if (n != 0) std::memcpy(buf, m->data.data() + m->position, n);
  // Position and log follow the bytes really placed, even when the count reported to the caller is
  // overstated.
  m->position += n;
  *count = call == m->overstateReadAt ? n + m->readCountExcess : n;
  m->log.push_back({HostCall::kRead, wanted, n, 0});
  return 0;
}

bool MemoryFile::SeekTo(int32_t whence, int64_t offset) {
  const int call = seekCalls_++;
  if (call == failSeekAt) return false;
  // Whence 2 counts from the end: with 100 bytes of data, offset -10 lands on 90.
  const int64_t target = whence == 2 ? static_cast<int64_t>(data.size()) + offset : offset;
  if (target < 0) return false;
  position = target;
  return true;
}

int32_t MemoryFile::Seek(HostFile *f, int32_t whence, int32_t offset) {
  MemoryFile *m = Of(f);
  const int32_t result = m->SeekTo(whence, offset) ? 0 : -1;
  m->log.push_back({HostCall::kSeek, whence, offset, result});
  return result;
}

int32_t MemoryFile::Seek64(HostFile *f, int32_t whence, int64_t offset) {
  MemoryFile *m = Of(f);
  const int32_t result = m->SeekTo(whence, offset) ? 0 : -1;
  m->log.push_back({HostCall::kSeek64, whence, offset, result});
  return result;
}

int32_t MemoryFile::Tell(HostFile *f, int32_t *position) {
  MemoryFile *m = Of(f);
  const int call = m->tellCalls_++;
  const int32_t result = call == m->failTellAt ? -1 : 0;
  // On failure the caller's variable is left untouched.
  if (result == 0) *position = static_cast<int32_t>(m->position);
  m->log.push_back({HostCall::kTell, 0, result == 0 ? m->position : -1, result});
  return result;
}

int32_t MemoryFile::Tell64(HostFile *f, int64_t *position) {
  MemoryFile *m = Of(f);
  const int call = m->tellCalls_++;
  const int32_t result = call == m->failTellAt ? -1 : 0;
  if (result == 0) *position = m->position;
  m->log.push_back({HostCall::kTell64, 0, result == 0 ? m->position : -1, result});
  return result;
}

int32_t MemoryFile::Query(HostFile *f, int32_t code, intptr_t) {
  MemoryFile *m = Of(f);
  const int32_t result = code == WM_HOSTFILE_QUERY_64BIT ? m->queryAnswer_ : 1;
  m->log.push_back({HostCall::kQuery, code, 0, result});
  return result;
}

}  // namespace wmtest
