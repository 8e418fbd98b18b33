/*
 * Turns source text into document bytes with the writer, decodes them through one shared module,
 * and hands back a string or the session result. Text and Events go through Decode, which writes
 * the source and passes the bytes to DecodeBytes, so a test can also enter there with bytes of its
 * own. Program runs take a separate path: a shell command whose output is captured in a temporary
 * directory and read back from it.
 */
#include "tool_harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document_writer.h"
#include "events_sink.h"
#include "text_sink.h"

namespace wmtool::testing {
namespace fs = std::filesystem;

const Module &TheModule() {
  static const std::unique_ptr<Module> module = [] {
    std::string error;
    std::unique_ptr<Module> m = Module::Load(WORDMARC_MODULE_PATH, error);
    if (!m) ADD_FAILURE() << error;
    return m;
  }();
  return *module;
}

std::vector<uint8_t> Write(const std::string &source) {
  const writer::WriteResult written = writer::WriteDocument(source);
  EXPECT_TRUE(written.ok()) << "line " << written.errorLine << ": " << written.error;
  return written.bytes;
}

SessionResult DecodeBytes(std::vector<uint8_t> bytes, Sink &sink, SessionOptions options) {
  std::unique_ptr<DocumentFile> file = DocumentFile::FromBytes(std::move(bytes));
  return RunDocument(TheModule(), *file, sink, options);
}

SessionResult Decode(const std::string &source, Sink &sink, SessionOptions options) {
  return DecodeBytes(Write(source), sink, options);
}

std::string Text(const std::string &source, bool expandTabs, const char *charset) {
  TextSink sink(TextOptions{expandTabs, Charset::Named(charset)});
  const SessionResult r = Decode(source, sink);
  EXPECT_TRUE(r.ok()) << r.error;
  return sink.output();
}

std::string Events(const std::string &source, SessionOptions options) {
  EventsSink sink;
  // The session result is dropped here: unlike Text, this returns the events of a failed decode
  // without failing the test.
  Decode(source, sink, options);
  return sink.output();
}

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and
  // afterwards holds the real name.
  std::string pattern = (fs::temp_directory_path() / "wordmarc-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure there instead of throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::Put(const std::string &name, const std::string &bytes) const {
  const fs::path target = fs::path(path_) / name;
  // The name may contain subdirectories.
  fs::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << bytes;
}

void TempDir::Put(const std::string &name, const std::vector<uint8_t> &bytes) const {
  Put(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(path_)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), path_).string());
  }
  // Directory iteration has no defined order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string &path) { return fs::exists(path); }

namespace {

std::string Quote(const std::string &arg) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string> &args, const std::string &stdinPath) {
  TempDir capture;
  std::string command = Quote(WORDMARC_PROGRAM_PATH);
  for (const std::string &arg : args) command += " " + Quote(arg);
  command += " <" + Quote(stdinPath) + " >" + Quote(capture.File("out")) + " 2>" +
             Quote(capture.File("err"));
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Both files must be read before capture goes out of scope and removes them.
  run.out = ReadFile(capture.File("out"));
  run.err = ReadFile(capture.File("err"));
  return run;
}

}  // namespace wmtool::testing
