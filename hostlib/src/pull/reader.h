// The pull interface: a document read only as far as the caller asks, one
// event or one paragraph at a time, with the module stopping at breaks so
// that what is held stays about one paragraph.
#ifndef WORDMARC_HOST_READER_H
#define WORDMARC_HOST_READER_H

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "driver/session.h"
#include "pull/paragraph_sink.h"

namespace wmhost {

struct ReaderOptions {
  const Charset *charset = &Charset::Latin1();
  int policy = WMH_POLICY_AS_ONE_CHUNK;
  int check = 0;
};

class Reader {
 public:
  // A refused file: WMH_ERR_NOT_A_DOCUMENT and no reader.
  ~Reader();
  static Status Open(const Module &module, File &file, const ReaderOptions &options,
                     std::unique_ptr<Reader> &reader);
  // WMH_OK with the event, WMH_END after the last, or an error.
  Status NextEvent(wmh_event &event);
  Status NextParagraph(const PulledParagraph *&paragraph);
  const wmh_run_result &result() const { return session_.result(); }

 private:
  class Queue;
  enum class Mode { kUndecided, kEvents, kParagraphs };
  Reader(const Module &module, File &file, const ReaderOptions &options);

  ReaderOptions options_;
  std::unique_ptr<Queue> queue_;
  ParagraphSink paragraphs_;
  Session session_;
  Mode mode_ = Mode::kUndecided;
  bool finished_ = false;
  // The first error of a read: every later pull answers it, so that nothing
  // decoded before it comes after it.
  Status failed_;
  std::optional<PulledParagraph> current_;
};

}  // namespace wmhost

#endif
