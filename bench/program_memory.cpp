// Peak memory of the program itself (maximum resident set size, from
// wait4) for `wordmarc make` and `wordmarc events` on documents whose text
// is one single paragraph, against the same amount of text in short
// paragraphs.  Both must hold a bounded amount whatever a paragraph's length.
//
//   wordmarc_program_memory [--program PATH] [--sizes 1,10]   (sizes in MB)
//
// Exit status 3 when a target is missed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// Peak resident memory in KiB of one run, its standard output thrown away,
// or -1 when it failed.  (The output is never "-o /dev/null": a build that
// renames its output into place would replace the device.)
long PeakKiB(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  std::vector<std::string> copy = args;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

// Writer source of about megabytes of text: one paragraph, or lines of 60.
void WriteSource(const fs::path &path, size_t megabytes, bool oneParagraph) {
  std::ofstream out(path, std::ios::binary);
  const std::string piece = "Some words of a long text, a tab{tab}and a number {num 42}. ";
  size_t written = 0;
  for (size_t i = 0; written < megabytes << 20; ++i) {
    out << piece;
    written += piece.size();
    if (!oneParagraph) out << '\n';
  }
  out << '\n';
}

std::vector<size_t> ParseSizes(const std::string &list) {
  std::vector<size_t> sizes;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    sizes.push_back(std::stoul(list.substr(start, end - start)));
    start = end + 1;
  }
  return sizes;
}

}  // namespace

int main(int argc, char **argv) {
  std::string program = (fs::path(argv[0]).parent_path() / "wordmarc").string();
  std::vector<size_t> sizes = {1, 10};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--program") program = argv[i + 1];
    if (option == "--sizes") sizes = ParseSizes(argv[i + 1]);
  }
  const fs::path work = fs::temp_directory_path() / ("wordmarc-memory-" + std::to_string(getpid()));
  fs::create_directories(work);

  struct Row {
    std::string command, layout;
    size_t megabytes;
    long peak;
  };
  std::vector<Row> rows;
  for (const bool oneParagraph : {true, false}) {
    for (size_t megabytes : sizes) {
      const std::string layout = oneParagraph ? "one paragraph" : "short lines";
      const std::string name = std::to_string(megabytes) + (oneParagraph ? "-one" : "-lines");
      const fs::path source = work / (name + ".wms"), document = work / (name + ".wm");
      WriteSource(source, megabytes, oneParagraph);
      rows.push_back({"make", layout, megabytes,
                      PeakKiB({program, "make", source.string(), "-o", document.string()})});
      rows.push_back(
          {"events", layout, megabytes, PeakKiB({program, "events", document.string()})});
    }
  }
  fs::remove_all(work);

  std::printf("| command | text | MB of text | peak RSS MiB |\n|---|---|---:|---:|\n");
  for (const Row &r : rows) {
    std::printf("| %s | %s | %zu | %.1f |\n", r.command.c_str(), r.layout.c_str(), r.megabytes,
                static_cast<double>(r.peak) / 1024);
  }
  // Target: for each command, no run above the smallest one by more than
  // 25% and 2 MiB, whatever the size and the paragraph length.
  int status = 0;
  for (const char *command : {"make", "events"}) {
    long low = -1, high = -1;
    for (const Row &r : rows) {
      if (r.command != command) continue;
      if (r.peak < 0) {
        std::printf("%s failed\n", command);
        return 3;
      }
      if (low < 0 || r.peak < low) low = r.peak;
      if (r.peak > high) high = r.peak;
    }
    const bool met = high <= low + low / 4 + 2048;
    std::printf("- %s: peak RSS %.1f to %.1f MiB over every size and layout: %s\n", command,
                static_cast<double>(low) / 1024, static_cast<double>(high) / 1024,
                met ? "met" : "missed");
    if (!met) status = 3;
  }
  return status;
}
