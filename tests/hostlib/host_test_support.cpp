/*
 * Turns calls into the host library's C interface into C++ values that tests can compare,
 * recording a gtest failure when a step that must succeed does not. Bytes come from the writer or
 * the sample, go into an in-memory file, and from there through a conversion, a paragraph reader
 * or an event run against a module. Helpers that take bytes create and free their own file; those
 * given a file leave it to the caller. Checks are non-fatal, so a helper still returns a value
 * after a failure.
 */
#include "host_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "document_writer.h"

namespace wmhtest {

wmh_module *Module() {
  // The static's initializer runs on the first call alone, so a failed load is reported in
  // whichever test came first and is not tried again.
  static wmh_module *module = [] {
    wmh_module *m = nullptr;
    wmh_error error{};
    if (wmh_module_load(WORDMARC_MODULE_PATH, &m, &error) != WMH_OK) {
      ADD_FAILURE() << error.message;
    }
    return m;
  }();
  return module;
}

Bytes Write(const std::string &source) {
  const wmtool::writer::WriteResult written = wmtool::writer::WriteDocument(source);
  EXPECT_TRUE(written.ok()) << "line " << written.errorLine << ": " << written.error;
  return written.bytes;
}

Bytes Memo() {
  // Stream-buffer iterators take the bytes raw; formatted extraction would skip whitespace.
  std::ifstream in(WORDMARC_SAMPLES_DIR "/memo.wm", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Callers pass temporaries, as in MemoryFile(Memo()), so the file must hold its own copy: the
// vector is gone once that statement ends.
wmh_file *MemoryFile(const Bytes &bytes) {
  wmh_file *file = nullptr;
  wmh_error error{};
  EXPECT_EQ(wmh_file_from_memory(bytes.data(), bytes.size(), 1, &file, &error), WMH_OK)
      << error.message;
  return file;
}

namespace {

std::string ConvertFile(wmh_module *module, wmh_file *file, int format, int policy,
                        bool expandTabs) {
  wmh_convert_options options{};
  options.format = format;
  options.policy = policy;
  options.expand_tabs = expandTabs ? 1 : 0;
  wmh_buffer out{};
  wmh_error error{};
  EXPECT_EQ(wmh_convert_to_buffer(module, file, &options, &out, nullptr, &error), WMH_OK)
      << error.message;
  std::string text(out.data != nullptr ? out.data : "", out.size);
  wmh_buffer_free(&out);
  return text;
}

}  // namespace

// Does not reset the file, so whoever converts from it again calls wmh_file_reset first.
std::string Convert(wmh_file *file, int format, int policy, bool expandTabs) {
  return ConvertFile(Module(), file, format, policy, expandTabs);
}

std::string ConvertWith(wmh_module *module, const Bytes &bytes) {
  wmh_file *file = MemoryFile(bytes);
  const std::string text = ConvertFile(module, file, WMH_FORMAT_TEXT, WMH_POLICY_DEFAULT, false);
  wmh_file_free(file);
  return text;
}

std::string Convert(const Bytes &bytes, int format, int policy, bool expandTabs) {
  wmh_file *file = MemoryFile(bytes);
  const std::string text = Convert(file, format, policy, expandTabs);
  wmh_file_free(file);
  return text;
}

bool PulledParagraph::operator==(const PulledParagraph &o) const {
  auto sameRuns = [](const std::vector<wmh_text_run> &a, const std::vector<wmh_text_run> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].offset != b[i].offset || a[i].length != b[i].length || a[i].style != b[i].style)
        return false;
    }
    return true;
  };
  auto sameStops = [](const std::vector<wmh_tab_stop> &a, const std::vector<wmh_tab_stop> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].kind != b[i].kind || a[i].position != b[i].position ||
          a[i].align_byte != b[i].align_byte || a[i].align_char != b[i].align_char ||
          a[i].leader_char != b[i].leader_char)
        return false;
    }
    return true;
  };
  return text == o.text && sameRuns(runs, o.runs) && sameStops(tabStops, o.tabStops) &&
         indent == o.indent && spacing == o.spacing && end == o.end && pageBreak == o.pageBreak;
}

// A run at offset 3 of length 5 and style 1 prints as 3+5:1. Stops omit align_byte and
// leader_char, so two paragraphs that print alike may still compare unequal.
std::ostream &operator<<(std::ostream &out, const PulledParagraph &p) {
  out << "{\"" << p.text << "\" indent " << p.indent << " spacing " << p.spacing << " end " << p.end
      << (p.pageBreak ? " page" : "") << " runs";
  for (const wmh_text_run &r : p.runs) out << " " << r.offset << "+" << r.length << ":" << r.style;
  out << " stops";
  for (const wmh_tab_stop &s : p.tabStops)
    out << " " << s.kind << "@" << s.position << "/" << s.align_char;
  return out << "}";
}

std::vector<PulledParagraph> Paragraphs(const Bytes &bytes, int policy, wmh_run_result *result) {
  std::vector<PulledParagraph> paragraphs;
  wmh_file *file = MemoryFile(bytes);
  wmh_reader_options options{};
  options.policy = policy;
  options.check = WMH_CHECK_USER_VALUES | WMH_CHECK_ARGUMENTS;
  wmh_reader *reader = nullptr;
  wmh_error error{};
  EXPECT_EQ(wmh_reader_open(Module(), file, &options, &reader, &error), WMH_OK) << error.message;
  wmh_paragraph p{};
  int status = WMH_OK;
  // If the reader did not open, status stays WMH_OK and the WMH_END check after the loop fails
  // too.
  while (reader != nullptr && (status = wmh_reader_next_paragraph(reader, &p, &error)) == WMH_OK) {
    EXPECT_EQ(p.index, static_cast<int64_t>(paragraphs.size()));
    // Measuring up to the first zero byte and getting text_size shows that the text is terminated
    // there and holds no zero inside.
    EXPECT_EQ(std::string(p.text).size(), p.text_size);
    // Positional initialization: the values must follow the field order of PulledParagraph. Copies
    // are needed because p is filled anew by the next pull.
    paragraphs.push_back({std::string(p.text, p.text_size),
                          std::vector<wmh_text_run>(p.runs, p.runs + p.run_count),
                          std::vector<wmh_tab_stop>(p.tab_stops, p.tab_stops + p.tab_stop_count),
                          p.indent, p.spacing, p.end, p.page_break, p.left_margin, p.right_margin});
  }
  EXPECT_EQ(status, WMH_END) << error.message;
  if (reader != nullptr) {
    // The result is taken from the reader, so this precedes wmh_reader_free. The caller's result
    // stays untouched when no reader opened.
    wmh_run_result r{};
    wmh_reader_result(reader, &r);
    EXPECT_EQ(r.wrong_user_values + r.bad_arguments, 0u) << r.first_bad_call;
    if (result != nullptr) *result = r;
  }
  wmh_reader_free(reader);
  wmh_file_free(file);
  return paragraphs;
}

void ExpectIdentity(wmh_module *module) {
  EXPECT_STREQ(wmh_module_version_text(module), "ZAB_VER=8.5.4.7.1808200001");
  wmh_module_identity id{};
  wmh_module_identity_of(module, &id);
  EXPECT_EQ(id.module_id, WM_MODULE_ID);
  EXPECT_EQ(id.format_id, WM_FORMAT_ID);
  EXPECT_STREQ(id.format_name, WM_FORMAT_NAME);
  // Checks the shape, not the value: "Jan  5 2020 07:08:09" matches, its one-digit day padded with
  // a space.
  EXPECT_TRUE(std::regex_match(
      id.build_stamp,
      std::regex("[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << id.build_stamp;
}

int32_t Trace::Take(void *context, const wmh_event *e) {
  Trace &t = *static_cast<Trace *>(context);
  // The first call, with no buffer, yields the length; the second writes the text. The extra byte
  // it is offered is the terminator that std::string already keeps behind its characters.
  std::string text(wmh_event_format(e, nullptr, 0), '\0');
  EXPECT_EQ(wmh_event_format(e, text.data(), text.size() + 1), text.size());
  t.lines.push_back(text);
  t.events.push_back(*e);
  // The stored event is a shallow copy, so its pointer is cleared rather than kept past the
  // callback.
  t.events.back().chars = nullptr;
  // Counted after the push, so the event that asks for the stop is recorded as well: with
  // stopAfter 3 the calls return 0, 0, 1.
  return t.stopAfter != 0 && static_cast<int>(t.events.size()) >= t.stopAfter;
}

std::string Trace::Joined() const {
  std::string all;
  for (const std::string &l : lines) all += l;
  return all;
}

int Decode(wmh_module *module, const Bytes &bytes, const wmh_run_options &options, Trace &trace,
           wmh_run_result *result, wmh_error *error) {
  wmh_file *file = MemoryFile(bytes);
  // The status is returned unchecked, which lets tests expect a failure or an early stop.
  const int status = wmh_run(module, file, &options, &Trace::Take, &trace, result, error);
  wmh_file_free(file);
  return status;
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "wordmarc-host-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so path_ is set afterwards. ADD_FAILURE is used because
  // gtest's fatal assertions cannot return from a constructor.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error_code the removal reports failure through ec instead of throwing out of a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Put(const std::string &name, const Bytes &bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream is closed, and so flushed, as the function returns, before the caller can open the
  // path.
  return File(name);
}

std::string Program(const std::string &args) {
  // The shell parses args, so callers quote names with spaces themselves; error output is dropped.
  const std::string command = std::string(WORDMARC_PROGRAM_PATH) + " " + args + " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return "";
  }
  std::string out;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  // Comes after reading to the end, so the program is not cut off while writing; pclose then waits
  // for it to exit.
  pclose(pipe);
  return out;
}

}  // namespace wmhtest
