/*
 * Counts the files and bytes of a batch and keeps a one-line bar below the messages it prints. The
 * public methods that report a file take the mutex, update the counts and then call Say or Draw.
 * These private helpers do not lock, because the mutex is not recursive and their caller already
 * holds it. Say erases the bar, prints its line and draws the bar again, so that messages scroll
 * above it. Finish belongs after the last report, since it removes the bar and prints the totals.
 */
#include "batch_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "output/terminal_name.h"

namespace wmtool {
namespace {

constexpr int kBarWidth = 24;
constexpr int kAssumedColumns = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Rounds to the nearest second and has no hours: 89.6 gives 1:30 and 3725 gives 62:05.
std::string FormatDuration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

int Columns(std::FILE *out) {
  winsize size{};
  // The call fails when out is no terminal, and a terminal may report a width of 0; both fall back
  // to 80 columns.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kAssumedColumns;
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
  // Without a bar on the line nothing is written, which keeps escape sequences out of output that
  // has no bar.
  if (!barShown_) return;
  std::fputs("\r\033[K", out_);
  barShown_ = false;
}

// force passes over the redraw interval only; with drawBar_ off nothing is ever drawn.
void BatchProgress::Draw(bool force) {
  if (!drawBar_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  const size_t finished = counts_.converted + counts_.failed + counts_.skipped;
  // Bytes measure the work better than files, which count only when there are no bytes to read; an
  // empty batch is complete. With 300 kB of 400 kB done the fraction is 0.75, which fills 18 of
  // the 24 places.
  const double fraction =
      totalBytes_ > 0   ? static_cast<double>(processedBytes_) / static_cast<double>(totalBytes_)
      : totalFiles_ > 0 ? static_cast<double>(finished) / static_cast<double>(totalFiles_)
                        : 1.0;
  // Both string lengths below are made from this number, and a negative one would become a huge
  // size_t.
  const int filled = std::clamp(static_cast<int>(fraction * kBarWidth), 0, kBarWidth);
  const double seconds = Seconds();
  const double rate = seconds > 0 ? static_cast<double>(processedBytes_) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(totalBytes_ - processedBytes_) / rate : 0;
  char line[256];
  std::snprintf(line, sizeof line, "[%s%s] %zu/%zu files  %s  %s/s  %s left",
                std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), finished,
                totalFiles_, FormatBytes(static_cast<double>(processedBytes_)).c_str(),
                FormatBytes(rate).c_str(), FormatDuration(left).c_str());
  // A line longer than the terminal wraps, and the return to its start
  // would then leave the first part behind at every redraw.
  std::string text = line;
  // One column stays free, so 80 columns show at most 79 characters.
  text.resize(std::min(text.size(), static_cast<size_t>(std::max(Columns(out_) - 1, 0))));
  std::fprintf(out_, "\r\033[K%s", text.c_str());
  std::fflush(out_);
  barShown_ = true;
}

// Names as they may reach a terminal or a log: no control character raw.
std::string BatchProgress::Shown(const std::string &text) {
  return wmhost::EscapeForTerminal(text);
}

void BatchProgress::Say(const std::string &line) {
  ClearBar();
  std::fprintf(out_, "%s\n", line.c_str());
  Draw(true);
}

void BatchProgress::Converted(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.converted;
  convertedBytes_ += bytes;
  processedBytes_ += bytes;
  Draw(false);
}

void BatchProgress::Failed(const std::string &path, const std::string &reason, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.failed;
  // The bar moves on for a failed file too, but convertedBytes_ does not, so the summary counts
  // converted input only.
  processedBytes_ += bytes;
  failures_.emplace_back(path, reason);
  Say("wordmarc: " + Shown(path) + ": " + Shown(reason));
}

void BatchProgress::Skipped(const std::string &path, const std::string &reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counts_.skipped;
  Say("wordmarc: " + Shown(path) + ": skipped: " + Shown(reason));
}

void BatchProgress::Warning(const std::string &path, const std::string &message) {
  std::lock_guard<std::mutex> lock(mutex_);
  Say("wordmarc: " + Shown(path) + ": warning: " + Shown(message));
}

BatchProgress::Counts BatchProgress::Finish(size_t replaced) {
  std::lock_guard<std::mutex> lock(mutex_);
  Draw(true);
  ClearBar();
  std::fprintf(out_, "converted %zu of %zu files (%s) in %.2f s", counts_.converted, totalFiles_,
               FormatBytes(static_cast<double>(convertedBytes_)).c_str(), Seconds());
  if (replaced > 0) std::fprintf(out_, "; %zu replaced", replaced);
  if (counts_.skipped > 0) std::fprintf(out_, "; %zu skipped", counts_.skipped);
  if (counts_.failed > 0) std::fprintf(out_, "; %zu failed", counts_.failed);
  std::fputc('\n', out_);
  if (!failures_.empty()) {
    // Threads fail files in no fixed order; sorting by path, then reason, makes the list
    // repeatable.
    std::sort(failures_.begin(), failures_.end());
    std::fprintf(out_, "failed files:\n");
    for (const auto &[path, reason] : failures_) {
      std::fprintf(out_, "  %s: %s\n", Shown(path).c_str(), Shown(reason).c_str());
    }
  }
  return counts_;
}

}  // namespace wmtool
