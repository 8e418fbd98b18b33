#include "fuzz_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace wmfuzz {

void Fail(const char *what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

namespace {

void PrintEvent(const char *label, const std::vector<Event> &events, size_t i) {
  if (i >= events.size()) {
    std::fprintf(stderr, "  %s: (none)\n", label);
    return;
  }
  const Event &e = events[i];
  std::fprintf(stderr, "  %s: routine %u (%d %d %d %d)\n", label, e.routine, e.a, e.b, e.c, e.d);
}

}  // namespace

void PrintFirstDifference(const std::vector<Event> &reference, size_t from,
                          const std::vector<Event> &other) {
  size_t i = 0;
  while (i < other.size() && from + i < reference.size() && reference[from + i] == other[i]) ++i;
  std::fprintf(stderr, "  first difference at call %zu (of %zu and %zu)\n", i,
               reference.size() - from, other.size());
  PrintEvent("expected", reference, from + i);
  PrintEvent("got", other, i);
}

// ---- EventLog ------------------------------------------------------------

void EventLog::Attach(ProcBlock *proc, bool sparse) {
  VwSetSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&OnChar), proc);
  VwSetSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&OnBreak), proc);
  VwSetSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&OnSection), proc);
  VwSetSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&OnFailure), proc);
  VwSetSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&OnSpacing), proc);
  VwSetSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&OnProperty), proc);
  if (sparse) {
    VwSetSoRtn(SO_EMIT_TAB_STOP, nullptr, proc);  // the no-op, with a record address
    VwSetSoRtn(SO_EMIT_SPECIAL, nullptr, proc);
  } else {
    VwSetSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&OnTabStop), proc);
    VwSetSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&OnSpecial), proc);
  }
  VwSetUser(reinterpret_cast<uint64_t>(this), kUser2, proc);
}

void EventLog::Add(uint16_t routine, uint64_t u1, uint64_t u2, int32_t a, int32_t b, int32_t c,
                   int32_t d) {
  WMFUZZ_CHECK(u1 == reinterpret_cast<uint64_t>(this) && u2 == kUser2);
  WMFUZZ_CHECK(events.size() < kMaxEvents);
  events.push_back(Event{routine, a, b, c, d});
}

void EventLog::OnChar(int32_t ch, uint64_t u1, uint64_t u2) {
  // Characters reach the host as 16-bit values.
  WMFUZZ_CHECK(ch >= 0 && ch <= 0xFFFF);
  Of(u1)->Add(SO_EMIT_CHAR, u1, u2, ch);
}

void EventLog::OnSpecial(int32_t code, uint64_t u1, uint64_t u2) {
  WMFUZZ_CHECK(code == 1 || code == 3 || code == 4 || code == 6 || code == 7);
  Of(u1)->Add(SO_EMIT_SPECIAL, u1, u2, code);
}

void EventLog::OnTabStop(const TabStopRecord *stop, uint64_t u1, uint64_t u2) {
  WMFUZZ_CHECK(stop != nullptr);
  WMFUZZ_CHECK(stop->kind == 1 || stop->kind == 4);
  WMFUZZ_CHECK(stop->leaderChar == 32);
  WMFUZZ_CHECK(stop->kind == 4 || stop->alignChar == 0);
  WMFUZZ_CHECK(stop->alignChar >= 0 && stop->alignChar <= 255);
  Of(u1)->Add(SO_EMIT_TAB_STOP, u1, u2, stop->kind, stop->alignChar, stop->leaderChar,
              stop->tabPosition);
}

uint16_t EventLog::OnBreak(int32_t type, int32_t zero, uint64_t u1, uint64_t u2) {
  EventLog *log = Of(u1);
  WMFUZZ_CHECK(type == SO_BREAK_PARAGRAPH || type == SO_BREAK_END_OF_DOCUMENT);
  WMFUZZ_CHECK(zero == 0);
  log->Add(SO_EMIT_BREAK, u1, u2, type);
  const uint16_t answer = log->script != nullptr ? log->script->Answer(log->breaks, type) : 1;
  ++log->breaks;
  log->lastWasStop = answer == 1;
  log->lastBreakType = type;
  return answer;
}

void EventLog::OnSection(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
  WMFUZZ_CHECK(a == 0 && b == 0 && c == 0);
  Of(u1)->Add(SO_DECLARE_SECTION, u1, u2, a, b, c);
}

void EventLog::OnFailure(int32_t code, uint64_t u1, uint64_t u2) {
  WMFUZZ_CHECK(code == 1);
  Of(u1)->Add(SO_REPORT_FAILURE, u1, u2, code);
}

void EventLog::OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1,
                         uint64_t u2) {
  WMFUZZ_CHECK(mode == 3 && b == 0 && c == 0);
  Of(u1)->Add(SO_SET_SPACING, u1, u2, mode, twips, b, c);
}

void EventLog::OnProperty(int32_t sel, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
  WMFUZZ_CHECK(sel == 8 || sel == 12 || sel == 13 || sel == 21 || sel == 23);
  WMFUZZ_CHECK(c == 0);
  Of(u1)->Add(SO_SET_PROPERTY, u1, u2, sel, a, b, c);
}

// ---- FaultyFile ------------------------------------------------------------

FaultyFile::FaultyFile(const uint8_t *bytes, size_t length) : data(bytes), size(length) {
  std::memset(&host, 0, sizeof host);
  host.read = &Read;
  host.seek = &Seek;
  host.tell = &Tell;
  host.query = &Query;
  OfferSlots64(true, true);
}

void FaultyFile::OfferSlots64(bool seek64, bool tell64) {
  host.seek64 = seek64 ? &Seek64 : nullptr;
  host.tell64 = tell64 ? &Tell64 : nullptr;
}

int32_t FaultyFile::Read(HostFile *f, void *buf, uint32_t wanted, uint32_t *count) {
  FaultyFile *m = Of(f);
  WMFUZZ_CHECK(buf != nullptr && count != nullptr);
  // The module always asks for its whole buffer; the first read writes all
  // of it, so a buffer smaller than asked for shows at once.
  if (m->reads == 0) {
    m->wanted = wanted;
    std::memset(buf, 0xA5, wanted);
  }
  WMFUZZ_CHECK(wanted == m->wanted);
  const int call = m->reads++;
  if (call == m->failReadAt ||
      (m->failReadsFromThenOn && m->failReadAt >= 0 && call >= m->failReadAt)) {
    *count = 0xDEAD;  // to be disregarded
    return -1;
  }
  int64_t &from = m->ignorePositions ? m->readCursor : m->position;
  const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(m->size) - from);
  uint32_t n = static_cast<uint32_t>(std::min<int64_t>(wanted, left));
  if (m->maxRead != 0) n = std::min(n, m->maxRead);
  if (n != 0) std::memcpy(buf, m->data + from, n);
  from += n;
  *count = n + (n != 0 ? m->extraCount : 0);
  return 0;
}

int32_t FaultyFile::SeekTo(int32_t whence, int64_t offset) {
  if (seeks++ == failSeekAt) return -1;
  int64_t target;
  if (whence == 0) {
    target = offset;
  } else if (whence == 2) {
    target = static_cast<int64_t>(size) + offset;
  } else {
    return -1;  // this host knows no other whence
  }
  if (target < 0) return -1;
  if (!ignorePositions) position = target;
  return 0;
}

int32_t FaultyFile::Seek(HostFile *f, int32_t whence, int32_t offset) {
  return Of(f)->SeekTo(whence, offset);
}

int32_t FaultyFile::Seek64(HostFile *f, int32_t whence, int64_t offset) {
  return Of(f)->SeekTo(whence, offset);
}

int32_t FaultyFile::Tell(HostFile *f, int32_t *position) {
  FaultyFile *m = Of(f);
  WMFUZZ_CHECK(position != nullptr);
  if (m->TellFails()) return -1;  // and stores nothing
  *position = static_cast<int32_t>(m->position + m->tellSkew);
  return 0;
}

int32_t FaultyFile::Tell64(HostFile *f, int64_t *position) {
  FaultyFile *m = Of(f);
  WMFUZZ_CHECK(position != nullptr);
  if (m->TellFails()) return -1;
  *position = m->position + m->tellSkew;
  return 0;
}

int32_t FaultyFile::Query(HostFile *f, int32_t code, intptr_t zero) {
  WMFUZZ_CHECK(zero == 0);
  return code == WM_HOSTFILE_QUERY_64BIT ? Of(f)->queryAnswer : 1;
}

}  // namespace wmfuzz
