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
  std::fprintf(stderr, "  %s: routine %d (%d %d %d %d)\n", label, e.routine, e.a, e.b, e.c, e.d);
}

}  // namespace

void PrintFirstDifference(const std::vector<Event> &reference, size_t from,
                          const std::vector<Event> &other) {
  size_t i = 0;
  while (i < other.size() && from + i < reference.size() &&
         std::memcmp(&reference[from + i], &other[i], sizeof(Event)) == 0)
    ++i;
  std::fprintf(stderr, "  first difference at call %zu (of %zu and %zu)\n", i,
               reference.size() - from, other.size());
  PrintEvent("expected", reference, from + i);
  PrintEvent("got", other, i);
}

bool SameEvents(const std::vector<Event> &reference, size_t from, const std::vector<Event> &other) {
  return from <= reference.size() && reference.size() - from == other.size() &&
         (other.empty() ||
          std::memcmp(other.data(), reference.data() + from, other.size() * sizeof(Event)) == 0);
}

// ---- EventLog ------------------------------------------------------------

namespace {
thread_local std::vector<std::vector<Event>> spareEventStorage;
constexpr size_t kMaxSpareEventStorage = 8;
}  // namespace

EventLog::EventLog() {
  if (spareEventStorage.empty()) return;
  events = std::move(spareEventStorage.back());
  spareEventStorage.pop_back();
  events.clear();
}

EventLog::~EventLog() {
  if (events.capacity() != 0 && spareEventStorage.size() < kMaxSpareEventStorage)
    spareEventStorage.push_back(std::move(events));
}

void EventLog::Attach(const Module &module, ProcBlock *proc, bool sparse) {
  module.setSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&OnChar), proc);
  module.setSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&OnBreak), proc);
  module.setSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&OnSection), proc);
  module.setSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&OnFailure), proc);
  module.setSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&OnSpacing), proc);
  module.setSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&OnProperty), proc);
  if (sparse) {
    module.setSoRtn(SO_EMIT_TAB_STOP, nullptr, proc);  // the no-op, with a record address
    module.setSoRtn(SO_EMIT_SPECIAL, nullptr, proc);
  } else {
    module.setSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&OnTabStop), proc);
    module.setSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&OnSpecial), proc);
  }
  module.setUser(reinterpret_cast<uint64_t>(this), kUser2, proc);
}

void EventLog::Add(uint16_t routine, uint64_t u1, uint64_t u2, int32_t a, int32_t b, int32_t c,
                   int32_t d) {
  WMFUZZ_CHECK(u1 == reinterpret_cast<uint64_t>(this) && u2 == kUser2);
  WMFUZZ_CHECK(events.size() < maxEvents);
  // Filled in place: arguments passed on by reference would each cost a
  // checked stack slot under the sanitizers, on every output call.
  Event &e = events.emplace_back();
  e.routine = routine;
  e.a = a;
  e.b = b;
  e.c = c;
  e.d = d;
}

void EventLog::OnChar(int32_t ch, uint64_t u1, uint64_t u2) {
  // Characters reach the host as 16-bit values.
  WMFUZZ_CHECK(ch >= 0 && ch <= 0xFFFF);
  EventLog *log = Of(u1);
  log->Add(SO_EMIT_CHAR, u1, u2, ch);
  if (log->afterChar != nullptr) log->afterChar(log->afterCharContext);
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
  const uint16_t answer =
      log->script != nullptr ? log->script->Answer(log->breaks, type) : uint16_t{SO_BREAK_STOP};
  ++log->breaks;
  log->lastWasStop = answer == SO_BREAK_STOP;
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
  uint32_t extra = n != 0 && m->overstated < m->overstatedLimit ? m->extraCount : 0;
  m->overstated += std::min<uint64_t>(extra, wanted - n);  // what the module can take of it
  *count = n + extra;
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

// ---- Host ----------------------------------------------------------------

Host::Host(const Module &m, const uint8_t *doc, size_t size, bool path64, const BreakScript *script,
           bool sparse, EventLog *sharedLog)
    : module(m), log(sharedLog != nullptr ? *sharedLog : ownLog_), file_(doc, size) {
  file_.queryAnswer = path64 ? 0 : 1;
  proc = module.allocProc();
  WMFUZZ_CHECK(proc != nullptr);
  module.localUp(&file_.host, &stream, proc);
  WMFUZZ_CHECK(stream != nullptr);
  log.script = script;
  log.events.reserve(size + 256);  // about a call a byte
  log.Attach(module, proc, sparse);
}

Host::~Host() {
  HostFile *back = nullptr;
  module.localDown(stream, &back);
  WMFUZZ_CHECK(back == &file_.host);
  module.freeProc(proc);
}

int32_t Host::Open() {
  FileInfo info;
  std::memset(&info, 0x5A, sizeof info);
  const size_t before = log.events.size();
  const int32_t result = module.streamOpen(stream, 0, 0, &info, proc);
  WMFUZZ_CHECK(result == WM_OK || result == WM_OPEN_NOT_A_DOCUMENT);
  WMFUZZ_CHECK(log.events.size() == before);  // open reports nothing
  WMFUZZ_CHECK(info.formatId == 120 && info.flags == 0x00010100);
  WMFUZZ_CHECK(std::memcmp(info.formatName, "WORDMARC", 9) == 0);
  WMFUZZ_CHECK(info.hostOwned[0] == 0x5A && info.hostOwned[15] == 0x5A);
  WMFUZZ_CHECK(info.hostTail[0] == 0x5A);
  if (result == WM_OK) WMFUZZ_CHECK(Tell() == 0);
  return result;
}

void Host::Section() {
  const size_t before = log.events.size();
  WMFUZZ_CHECK(module.streamSection(stream, proc) == 0);
  WMFUZZ_CHECK(log.events.size() == before + 1 && log.events.back().routine == SO_DECLARE_SECTION);
}

void Host::Read() {
  WMFUZZ_CHECK(++reads_ <= kMaxReads);
  const size_t before = log.events.size();
  WMFUZZ_CHECK(module.streamRead(stream, proc) == 0);
  WMFUZZ_CHECK(log.events.size() > before && log.events.back().routine == SO_EMIT_BREAK);
  // The end of the document ends the call whatever the host answered.
  WMFUZZ_CHECK(log.lastWasStop || log.lastBreakType == SO_BREAK_END_OF_DOCUMENT);
}

int32_t Host::Tell() {
  int32_t position = INT32_MIN;
  WMFUZZ_CHECK(module.streamTell(stream, &position) == 0);
  return position;
}

void Host::Seek(int32_t position) {
  const int32_t result = module.streamSeek(stream, &position);
  if (position >= 0) WMFUZZ_CHECK(result == 0);
  WMFUZZ_CHECK(Tell() == position);
}

Point Host::Save() {
  Point p;
  p.position = Tell();
  module.getData(p.state, proc);
  return p;
}

void Host::Restore(const Point &p) {
  Seek(p.position);
  module.setData(p.state, proc);
}

// ---- DriveWithScript -------------------------------------------------------

namespace {

constexpr int kMaxRepositions = 8;  // restores, seeks and re-opens per run
constexpr size_t kMaxSavedPoints = 16;

enum Action : uint8_t {
  kSave = 2,
  kRestore = 3,
  kSeek = 4,
  kSection = 5,
  kForeignState = 6,
  kReopen = 7,
};

int32_t PickPosition(uint8_t param, size_t size) {
  if (param == 14) return -1;
  if (param == 15) return static_cast<int32_t>(size) + 100;
  return static_cast<int32_t>(size * param / 13);
}

}  // namespace

void DriveWithScript(Host &h, const uint8_t *doc, size_t size, const BreakScript &script,
                     std::vector<Point> *stops) {
  if (h.Open() != WM_OK) h.Seek(0);  // decode it anyway: any bytes must be safe
  h.Section();
  std::vector<Point> saved;
  int repositions = 0;
  for (;;) {
    h.Read();
    if (stops != nullptr) stops->push_back(h.Save());
    const uint8_t control = script.Control(h.log.breaks - 1);
    const uint8_t param = control >> 4;
    switch ((control >> 1) & 7) {
      case kSave:
        if (saved.size() < kMaxSavedPoints) saved.push_back(h.Save());
        break;
      case kRestore:
        if (!saved.empty() && repositions++ < kMaxRepositions) {
          h.Restore(saved[param % saved.size()]);
          continue;
        }
        break;
      case kSeek:
        if (repositions++ < kMaxRepositions) {
          h.Seek(PickPosition(param, size));
          continue;
        }
        break;
      case kSection: {
        h.Section();
        const int32_t a = h.Tell();
        WMFUZZ_CHECK(h.Tell() == a);
        break;
      }
      case kForeignState: {
        // A state from somewhere else: any 156 bytes, here some of the document's.
        uint8_t foreign[WM_SAVED_STATE_SIZE] = {};
        const size_t from = size * param / 16;
        if (from < size) std::memcpy(foreign, doc + from, std::min(sizeof foreign, size - from));
        h.module.setData(foreign, h.proc);
        break;
      }
      case kReopen:
        if (repositions++ < kMaxRepositions) {
          if (h.Open() != WM_OK) h.Seek(0);
          continue;
        }
        break;
      default: break;
    }
    if (h.AtEnd()) break;
  }
}

}  // namespace wmfuzz
