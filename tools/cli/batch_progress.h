// Progress of a batch on standard error: a bar with files done, bytes, rate
// and time left when standard error is a terminal (cut to the terminal's
// width, so that it never wraps), a line for each failed, skipped or
// doubtful file, and at the end the summary and the list of failed files.
// Safe to call from several threads.
#ifndef WORDMARC_TOOLS_BATCH_PROGRESS_H
#define WORDMARC_TOOLS_BATCH_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wmtool {

class BatchProgress {
 public:
  // files: every file of the batch; bytes: the input bytes of those that
  // will be read.
  BatchProgress(size_t files, int64_t bytes, std::FILE *out, bool drawBar);

  void Converted(int64_t bytes);
  // bytes: what the failed file added to the work done.
  void Failed(const std::string &path, const std::string &reason, int64_t bytes);
  void Skipped(const std::string &path, const std::string &reason);
  void Warning(const std::string &path, const std::string &message);

  struct Counts {
    size_t converted = 0, failed = 0, skipped = 0;
  };
  // Prints the summary line (with replaced: the outputs that replaced an
  // existing file) and the failed files; returns the counts.
  Counts Finish(size_t replaced);

 private:
  void Draw(bool force);
  void ClearBar();
  static std::string Shown(const std::string &text);
  void Say(const std::string &line);
  double Seconds() const;

  std::mutex mutex_;
  std::FILE *out_;
  bool drawBar_;
  size_t totalFiles_;
  int64_t totalBytes_;
  Counts counts_;
  int64_t convertedBytes_ = 0, processedBytes_ = 0;
  std::vector<std::pair<std::string, std::string>> failures_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
  bool barShown_ = false;
};

// "1.5 MB", "300 kB", "12 B".
std::string FormatBytes(double bytes);

}  // namespace wmtool

#endif
