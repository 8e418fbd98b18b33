// What the host library's tests share: the real module, documents written
// from source, runs of the program for comparison, and small wrappers that
// turn the C interface's results into values.
#ifndef WORDMARC_HOST_TESTS_HOST_TEST_SUPPORT_H
#define WORDMARC_HOST_TESTS_HOST_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wordmarc_host_testing.h"

namespace wmhtest {

using Bytes = std::vector<uint8_t>;

// The module, loaded once by its path in the build.
wmh_module *Module();

// The document the writer makes of source (see docs/source-language.md).
Bytes Write(const std::string &source);
// The bundled sample memo.
Bytes Memo();
// A file over a copy of the bytes; freed by the caller with wmh_file_free.
wmh_file *MemoryFile(const Bytes &bytes);

// The output of the conversion, which must succeed.
std::string Convert(wmh_file *file, int format, int policy = WMH_POLICY_DEFAULT,
                    bool expandTabs = false);
std::string Convert(const Bytes &bytes, int format, int policy = WMH_POLICY_DEFAULT,
                    bool expandTabs = false);
// The text another module makes of the bytes.
std::string ConvertWith(wmh_module *module, const Bytes &bytes);

struct PulledParagraph {
  std::string text;
  std::vector<wmh_text_run> runs;
  std::vector<wmh_tab_stop> tabStops;
  int32_t indent, spacing, end, pageBreak;
  // The document's margins at its end; not compared by ==.
  int32_t leftMargin = 0, rightMargin = 0;
  bool operator==(const PulledParagraph &o) const;
};
std::ostream &operator<<(std::ostream &out, const PulledParagraph &p);

// Every paragraph of the document, pulled with policy.
std::vector<PulledParagraph> Paragraphs(const Bytes &bytes, int policy = WMH_POLICY_DEFAULT,
                                        wmh_run_result *result = nullptr);

// The module answers what the real one does about itself.
void ExpectIdentity(wmh_module *module);

// Every event of a run, with its text form.
struct Trace {
  std::vector<std::string> lines;  // one per event, as its text form
  std::vector<wmh_event> events;   // without their characters
  int stopAfter = 0;               // the event callback asks to stop after this many; 0 never

  static int32_t Take(void *context, const wmh_event *e);
  std::string Joined() const;
};

// The bytes run through module with options, every event into trace.
int Decode(wmh_module *module, const Bytes &bytes, const wmh_run_options &options, Trace &trace,
           wmh_run_result *result = nullptr, wmh_error *error = nullptr);

// A directory of its own, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  std::string Put(const std::string &name, const Bytes &bytes) const;

 private:
  std::string path_;
};

// A caller's stream over bytes it keeps, that can be told to fail.
struct Stream {
  Bytes bytes;
  int64_t position = 0;
  int failReadCall = 0;  // from 1; 0 never
  size_t maxRead = SIZE_MAX;
  int reads = 0;
  int closes = 0;

  static int64_t Read(void *c, void *buffer, size_t size) {
    Stream &s = *static_cast<Stream *>(c);
    if (++s.reads == s.failReadCall) return -1;
    const int64_t n = std::min<int64_t>(std::min(size, s.maxRead),
                                        static_cast<int64_t>(s.bytes.size()) - s.position);
    if (n <= 0) return 0;
    std::memcpy(buffer, s.bytes.data() + s.position, static_cast<size_t>(n));
    s.position += n;
    return n;
  }
  static int32_t Seek(void *c, int64_t offset, int32_t whence) {
    Stream &s = *static_cast<Stream *>(c);
    const int64_t target = whence == 2 ? static_cast<int64_t>(s.bytes.size()) + offset : offset;
    if (target < 0) return -1;
    s.position = target;
    return 0;
  }
  static int64_t Tell(void *c) { return static_cast<Stream *>(c)->position; }
  static void Close(void *c) { ++static_cast<Stream *>(c)->closes; }
};

// What `wordmarc ARGS` prints on standard output.
std::string Program(const std::string &args);

}  // namespace wmhtest

#endif
