// Damaged and foreign files: the judgement on the records the module was
// given, as warnings of the decoding commands, failures under --strict, and
// the verdicts of info.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "tool_harness.h"
#include "verdict/damage_check.h"

namespace wmtool::testing {
namespace {

using wmhost::CheckDocument;
using wmhost::Damage;
using wmhost::DamageReport;

using Bytes = std::vector<uint8_t>;

// Runs the check on bytes in memory. The reader uses at(), which throws outside the vector, so a
// check that reads beyond the size it was told ends the test instead of picking up stray memory.
// charsPastEnd is what a decoding session would have reported.
DamageReport Judge(const Bytes &bytes, int64_t charsPastEnd = 0) {
  return CheckDocument([&bytes](int64_t at) { return bytes.at(static_cast<size_t>(at)); },
                       static_cast<int64_t>(bytes.size()), charsPastEnd);
}

// The first argument is taken by value, so appending works on a copy and shared constants such as
// kFormat stay as they are.
Bytes Cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A complete record that begins with its own length: 0, 9 stands for 9 bytes, counting those two.
// Whatever is appended therefore starts at offset 9, the offset the expected details below refer
// to.
const Bytes kFormat = {0, 9, 27, 0, 2, 0, 0, 0, 0};

// The table goes from sound files through ones that stop too early to ones that are something else
// altogether. The offsets follow from the lengths: two records of 9 bytes end at 18, so a single
// extra byte is a header cut off at offset 18.
TEST(DamageCheck, JudgesTheFramingAndTheContent) {
  const Bytes text = {0, 9, 'H', 'e', 'l', 'l', 'o', 0, 0};
  Bytes noise;
  // A fixed pattern in place of random bytes: 11, 48, 85 and so on, wrapping at 256. Since 37 is
  // odd, the 200 values are all different, which spreads them over control codes and printable
  // characters alike.
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<uint8_t>(i * 37 + 11));
  // The detail is matched as a part of the text, so a case can leave out figures such as an exact
  // percentage.
  const struct {
    const char *what;
    Bytes bytes;
    int64_t charsPastEnd;
    Damage damage;
    const char *detail;
  } cases[] = {
      {"a format record and text", Cat(kFormat, text), 0, Damage::kNone, ""},
      {"a format record alone", kFormat, 0, Damage::kNone, ""},
      {"the last record cut short", Cat(kFormat, {0, 9, 'H', 'e'}), 0, Damage::kEndsInsideRecord,
       "the record at offset 9 claims 9 bytes, 4 are left"},
      {"half a header at the end", Cat(Cat(kFormat, text), {0}), 0, Damage::kEndsInsideRecord,
       "a record header is cut off at offset 18"},
      {"an escape whose character is past the end", Cat(kFormat, text), 1,
       Damage::kEndsInsideRecord, "the module read past the end of the file"},
      {"headers no writer makes", Cat(kFormat, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}), 0,
       Damage::kForeign, "50% of its 2 records have impossible lengths"},
      {"control bytes for text", Cat(kFormat, Cat({0, 204}, noise)), 0, Damage::kForeign,
       "of its text is control bytes"},
      {"a format record in the middle of other bytes",
       Cat({0, 12, 'a', 'b', 'c', 'd', 'e', 27, 0, 2, 0, 0}, text), 0, Damage::kForeign,
       "its format record does not begin a record"},
  };
  for (const auto &c : cases) {
    const DamageReport r = Judge(c.bytes, c.charsPastEnd);
    EXPECT_EQ(r.damage, c.damage) << c.what << ": " << r.Message();
    EXPECT_NE(r.detail.find(c.detail), std::string::npos) << c.what << ": " << r.detail;
  }
}

// The counterpart of the test above: the check must not cry wolf. Anything the writer can produce
// has to be judged sound, or --strict would turn good documents away.
TEST(DamageCheck, SoundDocumentsRaiseNoDoubt) {
  // Every construct of the writer, long paragraphs across records, page
  // breaks, an empty document, and the bundled memo.
  std::vector<std::string> sources = {
      "",
      "\n\n\n",
      ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms"),
      "{format tabs 10 20; align . ,; spacing 1.5}\n{dtab}1.5{dtab}2,5\n{page}\nend",
      "H{sub 2}O x{sup 2} {num -32768} {on}b{off} {lit A} {framed B} {flag 0x60 c} "
      "{region}r{br} {indent 4}i {skip hidden} \xC3\xA9t\xC3\xA9{tab}{cut}more",
      std::string(20000, 'a') + "\n" + std::string(3000, ' '),
  };
  // Many short records test the judgement over a long file, where a small error in following the
  // lengths would add up.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "Line " + std::to_string(i) + "{tab}{num 42}\n";
  sources.push_back(many);
  for (const std::string &source : sources) {
    const Bytes bytes = Write(source);
    TraceSink sink;
    // The document is decoded first because the session supplies charsPastEnd, one of the things
    // the judgement rests on. Passing 0 would hide a module that ran past the end.
    const SessionResult session = DecodeBytes(bytes, sink);
    ASSERT_EQ(session.openResult, 0);
    const DamageReport r = Judge(bytes, session.charsPastEnd);
    // Sources run to 20000 characters and more, so the first 60 are enough to tell which one
    // failed.
    EXPECT_EQ(r.damage, Damage::kNone) << source.substr(0, 60) << ": " << r.Message();
  }
}

// Supplies one document in two states, whole and cut to its first 40 bytes. The tests compare how
// the commands treat the two.
class DamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    memo = Write(ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms"));
    dir.Put("memo.wm", memo);
    dir.Put("cut.wm", Bytes(memo.begin(), memo.begin() + 40));
  }
  TempDir dir;
  // Kept after SetUp so that tests can store further copies under other names and compare sizes
  // with the original.
  Bytes memo;
};

TEST_F(DamagedFiles, ACutOffDocumentIsAWarningAndUnderStrictAnError) {
  const std::string cut = dir.File("cut.wm");
  // The text stops at the opening bracket; the detail inside depends on where the cut falls and is
  // not compared.
  const std::string warning = "wordmarc: " + cut + ": warning: ends inside a record (";
  for (const char *command : {"text", "html", "events"}) {
    const ProgramRun run = RunProgram({command, cut});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.err.rfind(warning, 0), 0u) << command << ": " << run.err;
    EXPECT_NE(run.out, "") << command;  // the output is kept
  }
  // The text that lies before the cut is kept, up to the middle of a word, and the line is still
  // ended with a newline.
  EXPECT_EQ(RunProgram({"text", cut}).out, "MEMORAN\n");
  const ProgramRun kept = RunProgram({"text", cut, "-o", dir.File("cut.txt")});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(ReadFile(dir.File("cut.txt")), "MEMORAN\n");
  // The message is the same one without the word "warning", and the status changes from 0 to 2.
  // The output file is missing afterwards, although the same command without --strict keeps it.
  const ProgramRun strict = RunProgram({"text", "--strict", cut, "-o", dir.File("strict.txt")});
  EXPECT_EQ(strict.status, 2);
  EXPECT_EQ(strict.err.rfind("wordmarc: " + cut + ": ends inside a record (", 0), 0u) << strict.err;
  EXPECT_FALSE(Exists(dir.File("strict.txt")));
  // A sound document has nothing to say.
  const ProgramRun sound = RunProgram({"text", "--strict", dir.File("memo.wm")});
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.err, "");
}

// The module accepts some files merely because a format record turns up in them. These tests make
// sure that such a file is described as doubtful, even though the open succeeded.
TEST_F(DamagedFiles, RandomBytesAndProgramsAreNotTakenForDocuments) {
  // Files of random bytes in which the module finds a format record.
  std::mt19937 random(1986);
  std::vector<std::string> accepted;
  // Goes on until 12 files are accepted, with 2000 tries as a limit so that the loop ends if the
  // module becomes stricter. Sizes range from 500 to 20499 bytes.
  for (int i = 0; accepted.size() < 12 && i < 2000; ++i) {
    Bytes bytes(500 + random() % 20000);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    TraceSink sink;
    if (DecodeBytes(bytes, sink).openResult != 0) continue;
    // The name carries the number of the try, not of the hit, so names have gaps but do not
    // repeat.
    accepted.push_back("random" + std::to_string(i) + ".wm");
    dir.Put("random/" + accepted.back(), bytes);
  }
  // Stops the test here if the tries ran out, since the counts below and accepted[0] depend on
  // having found all 12.
  ASSERT_EQ(accepted.size(), 12u);
  const ProgramRun info = RunProgram({"info", "--json", dir.File("random")});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const std::string &name : accepted) {
    EXPECT_NE(info.out.find("{\"file\":\"" + dir.File("random/" + name) + "\",\"size\":"),
              std::string::npos);
  }
  const std::regex verdict(
      R"("openResult":0,"document":true,"verdict":"does not look like a document","detail":")");
  const auto lines = std::count(info.out.begin(), info.out.end(), '\n');
  EXPECT_EQ(lines, 13);  // the module, then each file
  // Each file must have an open result of 0 and the doubtful verdict side by side in its record.
  // Counting the matches shows that this holds for all 12.
  EXPECT_EQ(std::distance(std::sregex_iterator(info.out.begin(), info.out.end(), verdict),
                          std::sregex_iterator()),
            12)
      << info.out;
  // The doubt is a warning for text: it still decodes the file and returns 0.
  const ProgramRun text = RunProgram({"text", dir.File("random/" + accepted[0])});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err.rfind("wordmarc: " + dir.File("random/" + accepted[0]) +
                               ": warning: does not look like a WordMARC document (",
                           0),
            0u)
      << text.err;
  // The module's own library.
  const ProgramRun library = RunProgram({"info", WORDMARC_MODULE_PATH});
  EXPECT_EQ(library.status, 0);
  EXPECT_NE(library.out.find(std::string(WORDMARC_MODULE_PATH) +
                             "\n  accepted by the module (open result 0), but does not look "
                             "like a WordMARC document ("),
            std::string::npos)
      << library.out;
  // Under --strict a doubtful file counts against the run, even though info by itself reports it
  // with status 0.
  EXPECT_EQ(RunProgram({"info", "--strict", WORDMARC_MODULE_PATH}).status, 2);
}

// The same tree is reported as plain text and as JSON, with a sound document, a damaged one and a
// file whose name is not a document's.
TEST_F(DamagedFiles, InfoTakesFoldersAndSpeaksJson) {
  dir.Put("tree/sub/again.WM", memo);
  dir.Put("tree/cut.wm", Bytes(memo.begin(), memo.begin() + 40));
  dir.Put("tree/notes.txt", std::string("not listed: not a document's name\n"));
  const ProgramRun plain = RunProgram({"info", dir.File("tree")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find(dir.File("tree/cut.wm") +
                           "\n  damaged WordMARC document (open result 0): ends inside a record ("),
            std::string::npos)
      << plain.out;
  EXPECT_NE(
      plain.out.find(dir.File("tree/sub/again.WM") + "\n  WordMARC document (open result 0)\n"),
      std::string::npos)
      << plain.out;
  EXPECT_EQ(plain.out.find("notes.txt"), std::string::npos);

  const ProgramRun json = RunProgram({"info", "--json", dir.File("tree"), dir.File("gone.wm")});
  // The missing file sets the status to 2, yet the tree before it is still reported in full, as
  // the checks below show.
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "wordmarc: " + dir.File("gone.wm") + ": No such file or directory\n");
  const std::string size = std::to_string(memo.size());
  // The first line describes the module and not a file, so a reader of the JSON has to expect one
  // record of a different shape before the others.
  EXPECT_EQ(json.out.rfind("{\"module\":\"" + std::string(WORDMARC_MODULE_PATH) +
                               "\",\"version\":\"ZAB_VER=8.5.4.7.1808200001\",\"identifier\":1018,"
                               "\"format\":\"WORDMARC\",\"formatId\":120,\"built\":\"",
                           0),
            0u)
      << json.out;
  // A damaged file has a detail in its record; the sound one below gives its counts of paragraphs
  // and page breaks after the verdict.
  EXPECT_NE(json.out.find("{\"file\":\"" + dir.File("tree/cut.wm") +
                          "\",\"size\":40,\"openResult\":0,\"document\":true,\"verdict\":\"ends "
                          "inside a record\",\"detail\":\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"file\":\"" + dir.File("tree/sub/again.WM") + "\",\"size\":" + size +
                          ",\"openResult\":0,\"document\":true,\"verdict\":\"sound\","
                          "\"paragraphs\":23,\"pageBreaks\":1}\n"),
            std::string::npos)
      << json.out;
  // The missing file appears twice: as a message on standard error and as a record here, so the
  // JSON by itself accounts for every argument.
  EXPECT_NE(json.out.find("{\"file\":\"" + dir.File("gone.wm") +
                          "\",\"error\":\"No such file or directory\"}\n"),
            std::string::npos);
  // --strict: every file must be sound.
  EXPECT_EQ(RunProgram({"info", "--strict", dir.File("tree/sub")}).status, 0);
  // tree holds cut.wm beside the sound document, and one damaged file is enough for status 2.
  EXPECT_EQ(RunProgram({"info", "--strict", dir.File("tree")}).status, 2);
}

TEST_F(DamagedFiles, ConvertWarnsAboutDamageAndUnderStrictFailsTheFile) {
  TempDir out;
  // The folder holds memo.wm and cut.wm. The report is placed in the output folder, which is apart
  // from the inputs.
  const ProgramRun lenient = RunProgram({"convert", "-t", "text", "-o", out.path(), "--report",
                                         out.File("report.jsonl"), dir.path()});
  EXPECT_EQ(lenient.status, 0) << lenient.err;
  EXPECT_NE(
      lenient.err.find("wordmarc: " + dir.File("cut.wm") + ": warning: ends inside a record ("),
      std::string::npos)
      << lenient.err;
  EXPECT_EQ(ReadFile(out.File("cut.txt")), "MEMORAN\n");
  // The damaged file counts as converted, with its 40 input bytes, and the warning is added as a
  // further field of the same record.
  EXPECT_NE(ReadFile(out.File("report.jsonl"))
                .find("\"status\":\"converted\",\"bytes\":40,"
                      "\"replaced\":false,\"warning\":\"ends inside "
                      "a record ("),
            std::string::npos);
  TempDir strictOut;
  const ProgramRun strict =
      RunProgram({"convert", "-t", "text", "--strict", "-o", strictOut.path(), dir.path()});
  // convert answers 1 here where text --strict answers 2, because for a batch the damage is one
  // file's failure and not that of the whole run.
  EXPECT_EQ(strict.status, 1) << strict.err;
  EXPECT_NE(strict.err.find("wordmarc: " + dir.File("cut.wm") + ": ends inside a record ("),
            std::string::npos)
      << strict.err;
  // The damaged file leaves no output behind, while the sound one is converted as usual.
  EXPECT_EQ(strictOut.List(), std::vector<std::string>{"memo.txt"});
  EXPECT_NE(strict.err.find("converted 1 of 2 files"), std::string::npos);
}

}  // namespace
}  // namespace wmtool::testing
