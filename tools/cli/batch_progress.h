// Progress of a batch on standard error: a bar with files done, bytes, rate
// and time left when standard error is a terminal, messages for failed
// files, and the summary at the end.  Safe to call from several threads.
#ifndef WORDMARC_TOOLS_BATCH_PROGRESS_H
#define WORDMARC_TOOLS_BATCH_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace wmtool {

class BatchProgress {
 public:
  BatchProgress(size_t files, int64_t bytes, std::FILE *out, bool drawBar);

  void Done(int64_t bytes);
  void Failed(const std::string &path, const std::string &reason, int64_t bytes);
  // Prints the summary line; returns the number of failed files.
  size_t Finish();

 private:
  void Draw(bool force);
  void ClearBar();
  double Seconds() const;

  std::mutex mutex_;
  std::FILE *out_;
  bool drawBar_;
  size_t totalFiles_;
  int64_t totalBytes_;
  size_t doneFiles_ = 0, failedFiles_ = 0;
  int64_t doneBytes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
  bool barShown_ = false;
};

// "1.5 MB", "300 kB", "12 B".
std::string FormatBytes(double bytes);

}  // namespace wmtool

#endif
