// The host library's pull interface (wmh_reader) over a caller's stream
// that reads short, fails, reports more bytes than it was asked for, places
// fewer than it reports, ends early, cannot seek, seeks or tells wrong, or
// has no seek or tell at all; through the library's C interface only.
//
// - Every call answers WMH_OK, WMH_END or an error code with a message;
//   after an error the reader goes on answering errors, never crashes.
// - A read that failed, or reported more than it was asked for, ends the
//   pull with WMH_ERR_FILE (from wmh_file_from_stream when the stream
//   without seek is read whole at once); a stream that merely ends early
//   ends the document early.
// - Paragraphs are whole: UTF-8 text without NUL, runs that cover it in
//   order, tab stops by position, indexes from 0.  Pulling events and then
//   paragraphs from one reader (or the other way) is WMH_ERR_STATE.
// - An honest stream (short reads, no seek, no tell) gives exactly what a
//   memory file of the same bytes gives, wherever the library could tell
//   page breaks from paragraph breaks by the bytes it kept of the stream's
//   last reads (always with the policies that edit nothing).
//
// Input:
//   byte 0     bits 0-1 what is pulled (0 paragraphs, 1 events, 2 events
//              then paragraphs, 3 paragraphs then events), bits 2-3 the
//              policy (default, one chunk, stop raw, as one chunk), bit 4 no
//              seek callback, bit 5 no tell callback, bit 6 the checks of
//              user values and arguments, bit 7 reads fail from the failing
//              one on
//   byte 1     most bytes per read (0: all asked for)
//   bytes 2-3  the read call that fails, from 0 (0xFFFF: none)
//   byte 4     a lie (0 none, 1 a read reports more than asked, 2 the stream
//              ends, 3 seeks fail, 4 tells report a byte more, 5 tells fail,
//              6 a read places half of what it reports), from call byte 5 on
//   byte 5     the call (of its kind, from 0) the lie starts at
//   byte 6     the character set, by index
//   the rest   the document
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert_fuzz.h"
#include "fuzz_host.h"
#include "host_memory.h"
#include "markup_checks.h"
#include "wordmarc_host.h"

namespace {

using namespace wmfuzz;
using namespace wmcheck;

enum Lie : uint8_t {
  kNoLie = 0,
  kOverlongCount = 1,
  kEndsEarly = 2,
  kSeeksFail = 3,
  kTellsOff = 4,
  kTellsFail = 5,
  kPlacesHalf = 6,
};

struct Stream {
  const uint8_t *bytes = nullptr;
  int64_t size = 0;
  int64_t at = 0;
  uint32_t maxRead = 0;
  uint32_t failRead = UINT32_MAX;
  bool failFromThenOn = false;
  uint8_t lie = kNoLie;
  uint32_t lieFrom = 0;
  uint32_t reads = 0, seeks = 0, tells = 0;
  bool failed = false;  // a read failed or reported more than asked for
  bool closed = false;

  static int64_t Read(void *context, void *buffer, size_t size) {
    Stream &s = *static_cast<Stream *>(context);
    const uint32_t call = s.reads++;
    if (call == s.failRead || (s.failFromThenOn && call > s.failRead)) {
      s.failed = true;
      return -1;
    }
    if (s.lie == kEndsEarly && call >= s.lieFrom) return 0;
    size_t n = static_cast<size_t>(std::max<int64_t>(0, s.size - s.at));
    n = std::min(n, size);
    if (s.maxRead != 0) n = std::min<size_t>(n, s.maxRead);
    if (s.lie == kOverlongCount && call >= s.lieFrom) {
      s.failed = true;
      return static_cast<int64_t>(size) + 1;
    }
    size_t placed = n;
    if (s.lie == kPlacesHalf && call >= s.lieFrom) placed = n / 2;
    if (placed != 0) std::memcpy(buffer, s.bytes + s.at, placed);
    s.at += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
  static int32_t Seek(void *context, int64_t offset, int32_t whence) {
    Stream &s = *static_cast<Stream *>(context);
    if (s.lie == kSeeksFail && s.seeks++ >= s.lieFrom) return -1;
    const int64_t to = whence == 2 ? s.size + offset : offset;
    if ((whence != 0 && whence != 2) || to < 0) return -1;
    s.at = to;
    return 0;
  }
  static int64_t Tell(void *context) {
    Stream &s = *static_cast<Stream *>(context);
    const bool lying = (s.lie == kTellsOff || s.lie == kTellsFail) && s.tells++ >= s.lieFrom;
    if (lying && s.lie == kTellsFail) return -1;
    return s.at + (lying ? 1 : 0);
  }
  static void Close(void *context) { static_cast<Stream *>(context)->closed = true; }
};

// What a pull gave, in a form compared as a whole.
struct Pulled {
  int opened = WMH_OK;  // wmh_file_from_stream, then wmh_reader_open
  int last = WMH_OK;    // the status that ended the pull
  std::string trace;    // the events as text, or the paragraphs as text
  std::string kinds;    // the paragraphs' ends, which depend on the breaks' kinds
  int64_t unknownBreaks = 0;
};

void CheckStatus(int status, const wmh_error &error) {
  WMFUZZ_CHECK(status == WMH_OK || status == WMH_END || (status < 0 && status >= WMH_ERR_STOPPED));
  if (status < 0) WMFUZZ_CHECK(error.code == status && error.message[0] != '\0');
}

void AppendParagraph(Pulled &out, const wmh_paragraph &p, int64_t expectedIndex) {
  WMFUZZ_CHECK(p.index == expectedIndex);
  WMFUZZ_CHECK(p.text != nullptr && p.text[p.text_size] == '\0');
  WMFUZZ_CHECK(std::strlen(p.text) == p.text_size);
  WMFUZZ_CHECK(ValidUtf8(std::string_view(p.text, p.text_size)));
  size_t covered = 0;
  for (size_t i = 0; i < p.run_count; ++i) {
    WMFUZZ_CHECK(p.runs[i].offset == covered && p.runs[i].length != 0);
    covered += p.runs[i].length;
  }
  WMFUZZ_CHECK(covered == p.text_size);
  for (size_t i = 1; i < p.tab_stop_count; ++i)
    WMFUZZ_CHECK(p.tab_stops[i - 1].position <= p.tab_stops[i].position);
  char head[96];
  std::snprintf(head, sizeof head, "paragraph %lld indent %d spacing %d", (long long)p.index,
                p.indent, p.spacing);
  std::string &trace = out.trace;
  trace += head;
  trace += ": ";
  trace.append(p.text, p.text_size);
  for (size_t i = 0; i < p.run_count; ++i) trace += " run " + std::to_string(p.runs[i].style);
  for (size_t i = 0; i < p.tab_stop_count; ++i) {
    const wmh_tab_stop &t = p.tab_stops[i];
    std::snprintf(head, sizeof head, " tab %d@%d/%d/%u/%d", t.kind, t.position, t.align_byte,
                  t.align_char, t.leader_char);
    trace += head;
  }
  trace += '\n';
  out.kinds += std::to_string(p.end) + "/" + std::to_string(p.page_break) + " ";
}

Pulled Pull(wmh_module *module, wmh_file *file, uint8_t control, const char *charset) {
  Pulled r;
  wmh_reader_options options{};
  options.charset = charset;
  static constexpr int32_t kPolicies[4] = {WMH_POLICY_DEFAULT, WMH_POLICY_ONE_CHUNK,
                                           WMH_POLICY_STOP_RAW, WMH_POLICY_AS_ONE_CHUNK};
  options.policy = kPolicies[(control >> 2) & 3];
  options.check = (control & 0x40) != 0 ? WMH_CHECK_USER_VALUES | WMH_CHECK_ARGUMENTS : 0;
  wmh_reader *reader = nullptr;
  wmh_error error{};
  r.opened = wmh_reader_open(module, file, &options, &reader, &error);
  CheckStatus(r.opened, error);
  if (r.opened != WMH_OK) {
    WMFUZZ_CHECK(reader == nullptr);
    return r;
  }
  const int what = control & 3;
  const bool eventsFirst = what == 1 || what == 2;
  int64_t paragraphs = 0;
  int status = WMH_OK;
  // A bound far above what the inputs' lengths allow: a runaway pull is a finding.
  for (int pulls = 0; status == WMH_OK; ++pulls) {
    WMFUZZ_CHECK(pulls < (1 << 22));
    error = {};
    if (eventsFirst) {
      wmh_event event{};
      status = wmh_reader_next_event(reader, &event, &error);
      CheckStatus(status, error);
      if (status == WMH_OK) {
        char line[256];
        const size_t n = wmh_event_format(&event, line, sizeof line);
        if (n < sizeof line) {
          r.trace += line;
        } else {
          std::string whole(n + 1, '\0');
          wmh_event_format(&event, whole.data(), whole.size());
          whole.resize(n);
          r.trace += whole;
        }
      }
    } else {
      wmh_paragraph paragraph{};
      status = wmh_reader_next_paragraph(reader, &paragraph, &error);
      CheckStatus(status, error);
      if (status == WMH_OK) AppendParagraph(r, paragraph, paragraphs++);
    }
  }
  r.last = status;
  if (status < 0) {
    // An error stands: the next pull answers it again, and nothing decoded
    // before it comes after it.
    wmh_event event{};
    wmh_paragraph paragraph{};
    error = {};
    const int again = eventsFirst ? wmh_reader_next_event(reader, &event, &error)
                                  : wmh_reader_next_paragraph(reader, &paragraph, &error);
    CheckStatus(again, error);
    WMFUZZ_CHECK(again == status);
  } else if (what >= 2) {
    // The other kind of pull from the same reader is refused.
    wmh_event event{};
    wmh_paragraph paragraph{};
    error = {};
    const int other = eventsFirst ? wmh_reader_next_paragraph(reader, &paragraph, &error)
                                  : wmh_reader_next_event(reader, &event, &error);
    WMFUZZ_CHECK(other == WMH_ERR_STATE && error.code == WMH_ERR_STATE);
  }
  wmh_run_result result{};
  wmh_reader_result(reader, &result);
  r.unknownBreaks = result.unknown_breaks;
  if (options.check != 0) WMFUZZ_CHECK(result.wrong_user_values == 0 && result.bad_arguments == 0);
  wmh_reader_free(reader);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  const uint8_t control = in.Byte();
  const uint8_t maxRead = in.Byte();
  const uint16_t failRead = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const uint8_t lie = in.Byte() % 7;
  const uint8_t lieFrom = in.Byte();
  const uint8_t charsetIndex = in.Byte();
  size_t docSize = 0;
  const uint8_t *doc = in.Rest(&docSize);
  const char *charset = CharsetAt(charsetIndex);
  const int32_t handles = HostMemoryLiveHandles();

  Stream s;
  s.bytes = doc;
  s.size = static_cast<int64_t>(docSize);
  s.maxRead = maxRead;
  s.failRead = failRead == 0xFFFF ? UINT32_MAX : failRead;
  s.failFromThenOn = (control & 0x80) != 0;
  s.lie = lie;
  s.lieFrom = lieFrom;
  wmh_stream callbacks{};
  callbacks.context = &s;
  callbacks.read = &Stream::Read;
  callbacks.seek = (control & 0x10) != 0 ? nullptr : &Stream::Seek;
  callbacks.tell = (control & 0x20) != 0 ? nullptr : &Stream::Tell;
  callbacks.close = &Stream::Close;

  const bool honest = s.failRead == UINT32_MAX && lie == kNoLie;
  const int32_t policy = (control >> 2) & 3;
  const bool editsByKind = policy == 0 || policy == 3;  // the default is as one chunk
  wmh_file *file = nullptr;
  wmh_error error{};
  Pulled got;
  got.opened = wmh_file_from_stream(&callbacks, &file, &error);
  CheckStatus(got.opened, error);
  if (got.opened == WMH_OK) {
    got = Pull(LinkedModuleHandle(), file, control, charset);
    wmh_file_free(file);
  } else {
    WMFUZZ_CHECK(file == nullptr && error.code == WMH_ERR_FILE);
  }
  WMFUZZ_CHECK(s.closed);  // the library calls close once it is done, whatever happened
  if (s.failed) {
    // A failed read the library made ends the pull with a file error.
    const int ended = got.opened != WMH_OK ? got.opened : got.last;
    WMFUZZ_CHECK(ended == WMH_ERR_FILE);
  }

  if (honest && got.opened == WMH_OK && (!editsByKind || got.unknownBreaks == 0)) {
    wmh_file *memory = nullptr;
    WMFUZZ_CHECK(wmh_file_from_memory(doc, docSize, 0, &memory, &error) == WMH_OK);
    const Pulled expected = Pull(LinkedModuleHandle(), memory, control, charset);
    wmh_file_free(memory);
    // Where a break's kind was not known, a paragraph's end says so.
    const bool kindsKnown = got.unknownBreaks == 0;
    if (expected.opened != got.opened || expected.last != got.last || expected.trace != got.trace ||
        (kindsKnown && expected.kinds != got.kinds)) {
      std::fprintf(stderr, "memory file (%d, %d):\n%s\nstream (%d, %d):\n%s\n", expected.opened,
                   expected.last, expected.trace.c_str(), got.opened, got.last, got.trace.c_str());
      Fail("an honest stream pulled otherwise than a memory file of its bytes");
    }
  }
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
