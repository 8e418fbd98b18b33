// The converters as a user runs them: the program `wordmarc` on generated
// documents, each figure a ratio of two runs made side by side in a round
// (the converter against `iconv -f latin1 -t utf-8` of the converter's own
// output, `convert -j 8` against `convert -j 1`, the peak memory on a large
// document against that on a small one).  A figure is the ratio of the two
// sides' best times over its rounds (what other jobs on the machine do to a
// run only ever adds to its time), shown with the median of the rounds'
// own ratios.
//
//   wordmarc_converter_bench [--program PATH] [--rounds N] [--quick]
//                            [--figures text,tabs,html,convert,memory]
//
// Prints the table of figures with their targets; exit status 3 when a
// target was missed.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "documents.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using wmbench::DocKind;

constexpr size_t kMiB = size_t{1} << 20;

// Where the children's standard error goes, shown when one fails.
std::string errorLog = "/dev/null";

struct Usage {
  double cpuSeconds = -1;   // user and system time of the child
  double wallSeconds = -1;  // from the spawn to the end of the wait
  long peakKiB = -1;        // its maximum resident set size
};

// A child started with standard input from in and standard output to out
// (paths; empty: inherited), standard error to errorLog; -1 when it could
// not be started.
pid_t Start(const std::vector<std::string> &args, const std::string &in, const std::string &out) {
  std::vector<std::string> copy = args;
  std::vector<char *> argv;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!in.empty())
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for the child; false, with its command and standard error shown,
// when it failed.
bool Finish(pid_t pid, const std::vector<std::string> &args, Usage &usage) {
  int status = 0;
  rusage r{};
  if (pid > 0 && wait4(pid, &status, 0, &r) == pid && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0) {
    const auto seconds = [](const timeval &t) {
      return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    usage.cpuSeconds = seconds(r.ru_utime) + seconds(r.ru_stime);
    usage.peakKiB = r.ru_maxrss;
    return true;
  }
  std::string command;
  for (const std::string &a : args) command += " " + a;
  std::fprintf(stderr, "converter_bench: failed:%s\n", command.c_str());
  std::ifstream log(errorLog);
  std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  return false;
}

Usage Run(const std::vector<std::string> &args, const std::string &in, const std::string &out) {
  fs::remove(errorLog);
  const auto start = std::chrono::steady_clock::now();
  Usage usage;
  if (!Finish(Start(args, in, out), args, usage)) return {};
  usage.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return usage;
}

// Made in a child process: a child's peak memory counts that of the process
// it was spawned from, which must stay small.
bool WriteDocument(const fs::path &path, DocKind kind, size_t bytes, uint64_t seed) {
  const pid_t pid = fork();
  if (pid == 0) {
    const wmtest::Bytes doc = wmbench::MakeDocument(kind, bytes, seed);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(doc.data()), std::streamsize(doc.size()));
    _exit(out.good() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The rounds of one figure: the two sides' times and their ratio in each.
class Rounds {
 public:
  // False when a side failed.
  bool Take(double numerator, double denominator) {
    if (numerator < 0 || denominator <= 0) return false;
    numerators_.push_back(numerator);
    denominators_.push_back(denominator);
    ratios_.push_back(numerator / denominator);
    return true;
  }
  bool empty() const { return ratios_.empty(); }
  double BestRatio() const { return BestNumerator() / BestDenominator(); }
  double MedianRatio() const {
    std::vector<double> sorted = ratios_;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double BestNumerator() const { return *std::min_element(numerators_.begin(), numerators_.end()); }
  double BestDenominator() const {
    return *std::min_element(denominators_.begin(), denominators_.end());
  }

 private:
  std::vector<double> numerators_, denominators_, ratios_;
};

struct Figure {
  Figure(std::string what, std::string target, double limit, bool atMost)
      : what(std::move(what)), target(std::move(target)), limit(limit), atMost(atMost) {}
  std::string what;
  std::string target;  // as printed; empty for a figure without a target
  double limit;
  bool atMost;  // the ratio must be at most the limit (else at least)
  double ratio = -1;
  std::string detail;
  bool met() const { return ratio >= 0 && (atMost ? ratio <= limit : ratio >= limit); }
  const char *verdict() const { return target.empty() ? "" : met() ? "met" : "MISSED"; }
};

std::string Format(const char *format, double a, double b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::vector<std::string> Command(const std::string &program, std::vector<std::string> args,
                                 const fs::path &doc) {
  args.insert(args.begin(), program);
  args.push_back(doc.string());
  return args;
}

// The converter's CPU time against iconv's on the converter's own output.
Figure AgainstIconv(const std::string &program, const std::vector<std::string> &command,
                    const fs::path &doc, const fs::path &work, int rounds, std::string what,
                    double limit) {
  const std::string out = (work / "converted").string();
  const std::string recoded = (work / "recoded").string();
  Rounds r;
  for (int round = 0; round < rounds; ++round) {
    const double converter = Run(Command(program, command, doc), "", out).cpuSeconds;
    const double iconv = Run({"iconv", "-f", "latin1", "-t", "utf-8"}, out, recoded).cpuSeconds;
    if (!r.Take(converter, iconv)) break;
  }
  fs::remove(out);
  fs::remove(recoded);
  Figure f{std::move(what), Format("≤ %.1f", limit), limit, true};
  if (!r.empty()) {
    f.ratio = r.BestRatio();
    f.detail = Format("%.3f s against %.3f s of CPU", r.BestNumerator(), r.BestDenominator()) +
               Format("; median of the rounds %.2f", r.MedianRatio());
  }
  return f;
}

// The documents of folder converted by convert -j 1 and -j jobs (wall
// time), and, for the machine's own share in the figure, by jobs programs
// of -j 1 at once, each on a part of the documents.
std::vector<Figure> Scaling(const std::string &program, const fs::path &folder,
                            const fs::path &work, int rounds, unsigned jobs, double limit) {
  const fs::path out = work / "converted-batch";
  const auto convert = [&](unsigned threads, const fs::path &from, const fs::path &to) {
    return std::vector<std::string>{program, "convert",   "-t",
                                    "text",  "-j",        std::to_string(threads),
                                    "-o",    to.string(), from.string()};
  };
  const auto wall = [](const auto &start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The parts for the separate programs, as links to the documents.
  std::vector<fs::path> parts;
  size_t index = 0;
  for (const fs::directory_entry &doc : fs::directory_iterator(folder)) {
    if (parts.size() < jobs) parts.push_back(work / ("part" + std::to_string(parts.size())));
    const fs::path &part = parts[index++ % jobs];
    fs::create_directories(part);
    fs::create_hard_link(doc.path(), part / doc.path().filename());
  }
  Rounds threads, programs;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(out);
    const double one = Run(convert(1, folder, out), "", "").wallSeconds;
    fs::remove_all(out);
    const double many = Run(convert(jobs, folder, out), "", "").wallSeconds;
    fs::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<pid_t, std::vector<std::string>>> started;
    for (size_t p = 0; p < parts.size(); ++p) {
      std::vector<std::string> args = convert(1, parts[p], out / std::to_string(p));
      started.emplace_back(Start(args, "", ""), args);
    }
    bool ok = true;
    for (const auto &[pid, args] : started) {
      Usage ignored;
      ok = Finish(pid, args, ignored) && ok;
    }
    const double separate = ok ? wall(start) : -1;
    if (!threads.Take(one, many) || !programs.Take(one, separate)) break;
  }
  fs::remove_all(out);
  for (const fs::path &part : parts) fs::remove_all(part);
  const std::string j = std::to_string(jobs);
  Figure f{"`convert -t text -j " + j + "` of the prose documents of 1 MiB: speed-up over `-j 1` " +
               "(wall time)",
           Format("≥ %.0f", limit), limit, false};
  Figure machine{"the same documents, " + j + " programs `convert -j 1` at once on an " +
                     "equal part each: speed-up over one `-j 1` (what the machine gives)",
                 "", 0, false};
  if (!threads.empty()) {
    f.ratio = threads.BestRatio();
    f.detail = Format("%.3f s against %.3f s", threads.BestNumerator(), threads.BestDenominator()) +
               Format("; median of the rounds %.2f", threads.MedianRatio());
    machine.ratio = programs.BestRatio();
    machine.detail =
        Format("%.3f s against %.3f s", programs.BestNumerator(), programs.BestDenominator()) +
        Format("; median of the rounds %.2f", programs.MedianRatio());
  }
  return {f, machine};
}

// Peak memory on the large document against the small one.
Figure Memory(const std::string &program, const std::string &command, const fs::path &small,
              const fs::path &large, std::string what) {
  const long low = Run(Command(program, {command}, small), "", "/dev/null").peakKiB;
  const long high = Run(Command(program, {command}, large), "", "/dev/null").peakKiB;
  // Independent of the size: within a quarter and 2 MiB of the small one's.
  Figure f{std::move(what), "≤ 1.25 (or within 2 MiB)", 1.25, true};
  if (low > 0 && high > 0) {
    f.ratio = high <= low + 2048 ? 1.0 : double(high) / double(low);
    f.detail = Format("%.1f MiB against %.1f MiB", double(high) / 1024, double(low) / 1024);
  }
  return f;
}

std::set<std::string> SplitList(const std::string &list) {
  std::set<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    items.insert(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

}  // namespace

int main(int argc, char **argv) {
  std::string program = (fs::path(argv[0]).parent_path() / "wordmarc").string();
  int rounds = 7;
  size_t proseMiB = 64, tableMiB = 16, batchFiles = 64;
  std::set<std::string> wanted = {"text", "tabs", "html", "convert", "memory"};
  const std::set<std::string> known = wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--figures" && i + 1 < argc) {
      wanted = SplitList(argv[++i]);
    } else if (arg == "--quick") {
      rounds = 3;
      proseMiB = 16;
      tableMiB = 4;
      batchFiles = 32;
    } else {
      wanted.clear();
    }
    if (wanted.empty() ||
        !std::includes(known.begin(), known.end(), wanted.begin(), wanted.end())) {
      std::fprintf(stderr,
                   "usage: %s [--program PATH] [--rounds N] [--quick]\n"
                   "          [--figures text,tabs,html,convert,memory]\n",
                   argv[0]);
      return 2;
    }
  }
  char pattern[] = "/tmp/converter_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("converter_bench: mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  errorLog = (work / "stderr").string();
  const fs::path prose = work / "prose.wm", small = work / "small.wm", tables = work / "tables.wm";
  const fs::path batch = work / "batch";
  bool written = WriteDocument(prose, DocKind::kProse, proseMiB * kMiB, 0x5EED) &&
                 WriteDocument(small, DocKind::kProse, 2 * kMiB, 0x5EED) &&
                 WriteDocument(tables, DocKind::kTabular, tableMiB * kMiB, 0x5EED);
  fs::create_directories(batch);
  for (size_t i = 0; written && i < batchFiles && wanted.count("convert") != 0; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "doc%02zu.wm", i);
    written = WriteDocument(batch / name, DocKind::kProse, kMiB, 0x5EED + i);
  }
  if (!written) {
    std::fprintf(stderr, "converter_bench: cannot write the documents in %s\n", work.c_str());
    fs::remove_all(work);
    return 2;
  }

  std::printf("%s, %d rounds, load average %s at the start, %u processors\n\n", program.c_str(),
              rounds, LoadAverage().c_str(), std::thread::hardware_concurrency());
  const std::string proseSize = std::to_string(proseMiB) + " MiB prose";
  std::vector<Figure> figures;
  if (wanted.count("text") != 0) {
    figures.push_back(AgainstIconv(
        program, {"text"}, prose, work, rounds,
        "`wordmarc text`, " + proseSize + ": CPU time / `iconv -f latin1 -t utf-8` of its output",
        2.0));
  }
  if (wanted.count("tabs") != 0) {
    // As many more rounds as the document is smaller, for as long a time.
    const int tableRounds = rounds * static_cast<int>(proseMiB / tableMiB);
    figures.push_back(AgainstIconv(program, {"text", "--expand-tabs"}, tables, work, tableRounds,
                                   "`wordmarc text --expand-tabs`, " + std::to_string(tableMiB) +
                                       " MiB of tab-aligned tables: the same",
                                   2.5));
  }
  if (wanted.count("html") != 0) {
    figures.push_back(AgainstIconv(program, {"html"}, prose, work, rounds,
                                   "`wordmarc html`, " + proseSize + ": the same", 3.0));
  }
  if (wanted.count("convert") != 0) {
    if (std::thread::hardware_concurrency() >= 8) {
      for (Figure &f : Scaling(program, batch, work, rounds, 8, 6.0)) figures.push_back(f);
    } else {
      std::printf("(convert -j 8 left out: fewer than 8 processors)\n\n");
    }
  }
  if (wanted.count("memory") != 0) {
    for (const char *command : {"text", "html", "events"}) {
      figures.push_back(Memory(
          program, command, small, prose,
          std::string("`wordmarc ") + command + "` peak RSS, " + proseSize + " / 2 MiB prose"));
    }
  }
  fs::remove_all(work);

  std::printf("| figure | target | ratio | measured (best of the rounds) | |\n");
  std::printf("|---|---|---:|---|---|\n");
  int status = 0;
  for (const Figure &f : figures) {
    std::printf("| %s | %s | %.2f | %s | %s |\n", f.what.c_str(),
                f.target.empty() ? "-" : f.target.c_str(), f.ratio, f.detail.c_str(), f.verdict());
    if (!f.target.empty() && !f.met()) status = 3;
  }
  return status;
}
