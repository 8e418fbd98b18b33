// The pull interface: a document read only as far as the caller asks, one
// event or one paragraph at a time, with the module stopping at breaks so
// that what is held stays about one paragraph.
#ifndef WORDMARC_HOST_READER_H
#define WORDMARC_HOST_READER_H

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/session.h"
#include "pull/paragraph_sink.h"

namespace wmhost {

struct ReaderOptions {
  const Charset *charset = &Charset::Latin1();
  int policy = WMH_POLICY_AS_ONE_CHUNK;
  int check = 0;
};

// The paragraphs of one wmh_reader_next_paragraphs call, in the arrays the
// batch points into.
struct ParagraphBatch {
  std::vector<wmh_batch_paragraph> paragraphs;
  std::string text;
  std::vector<wmh_batch_run> runs;
  std::vector<wmh_tab_stop> tabStops;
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
  // The same many at a time: the batch's codes and calls as
  // wmh_reader_next_events fills them, and up to maxParagraphs paragraphs
  // (0: kBatchParagraphs) in a batch of the reader's own, valid until the
  // next call.
  Status NextEvents(wmh_event_batch &batch);
  Status NextParagraphs(size_t maxParagraphs, const ParagraphBatch *&batch);

  static constexpr size_t kBatchParagraphs = 256;
  static constexpr size_t kBatchText = size_t{1} << 20;
  // Distinct calls numbered before the numbers start again.
  static constexpr size_t kCallNumbers = 4096;
  const wmh_run_result &result() const { return session_.result(); }

 private:
  class Queue;
  enum class Mode { kUndecided, kEvents, kParagraphs };
  Reader(const Module &module, File &file, const ReaderOptions &options);
  Status StartEvents();
  // Turns the reader to paragraphs if it is not yet, then reads until a
  // paragraph is done: WMH_OK with paragraphs_.done() not
  // empty, WMH_END, or the read's error.
  Status FillParagraphs();
  void AddToBatch(const PulledParagraph &paragraph);
  // A call's record without its characters: what numbers it.
  using CallKey = std::array<int32_t, 10>;
  struct CallKeyHash {
    size_t operator()(const CallKey &key) const;
  };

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
  std::unordered_map<CallKey, int64_t, CallKeyHash> callNumbers_;
  ParagraphBatch batch_;
};

}  // namespace wmhost

#endif
