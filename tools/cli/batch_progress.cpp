#include "batch_progress.h"

namespace wmtool {
namespace {

constexpr int kBarWidth = 24;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string FormatDuration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string FormatBytes(double bytes) {
  char text[32];
  if (bytes >= 1e6) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  } else if (bytes >= 1e3) {
    std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  }
  return text;
}

BatchProgress::BatchProgress(size_t files, int64_t bytes, std::FILE *out, bool drawBar)
    : out_(out), drawBar_(drawBar), totalFiles_(files), totalBytes_(bytes) {}

double BatchProgress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void BatchProgress::ClearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", out_);
  barShown_ = false;
}

void BatchProgress::Draw(bool force) {
  if (!drawBar_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  const size_t finished = doneFiles_ + failedFiles_;
  const double fraction =
      totalBytes_ > 0   ? static_cast<double>(doneBytes_) / static_cast<double>(totalBytes_)
      : totalFiles_ > 0 ? static_cast<double>(finished) / static_cast<double>(totalFiles_)
                        : 1.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  const double seconds = Seconds();
  const double rate = seconds > 0 ? static_cast<double>(doneBytes_) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(totalBytes_ - doneBytes_) / rate : 0;
  std::fprintf(out_, "\r\033[K[%s%s] %zu/%zu files  %s  %s/s  %s left",
               std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), finished,
               totalFiles_, FormatBytes(static_cast<double>(doneBytes_)).c_str(),
               FormatBytes(rate).c_str(), FormatDuration(left).c_str());
  std::fflush(out_);
  barShown_ = true;
}

void BatchProgress::Done(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++doneFiles_;
  doneBytes_ += bytes;
  Draw(false);
}

void BatchProgress::Failed(const std::string &path, const std::string &reason, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++failedFiles_;
  doneBytes_ += bytes;
  ClearBar();
  std::fprintf(out_, "wordmarc: %s: %s\n", path.c_str(), reason.c_str());
  Draw(true);
}

size_t BatchProgress::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  Draw(true);
  ClearBar();
  std::fprintf(out_, "converted %zu of %zu files (%s) in %.2f s", doneFiles_, totalFiles_,
               FormatBytes(static_cast<double>(doneBytes_)).c_str(), Seconds());
  if (failedFiles_ > 0) std::fprintf(out_, "; %zu failed", failedFiles_);
  std::fputc('\n', out_);
  return failedFiles_;
}

}  // namespace wmtool
