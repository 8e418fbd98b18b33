// The exporters through the library's C interface and the real module: the
// bundled memo and documents of the writer's source language converted with
// wmh_convert and wmh_convert_to_buffer, as the program and the Python
// package convert them.
#include <gtest/gtest.h>

#include <sstream>

#include "export_test_support.h"
#include "host_test_support.h"
#include "wordmarc_host_version.h"

namespace {

using wmhost::testing::DocxParagraphText;
using wmhost::testing::OdtParagraphText;
using wmhost::testing::Xml;
using wmhost::testing::ZipPart;
using wmhtest::Bytes;

struct Exported {
  int status = WMH_OK;
  std::string archive;
  wmh_run_result result{};
  wmh_error error{};
};

Exported Export(const Bytes &bytes, int format, int policy = WMH_POLICY_DEFAULT,
                const char *title = nullptr) {
  wmh_file *file = wmhtest::MemoryFile(bytes);
  wmh_convert_options options{};
  options.format = format;
  options.policy = policy;
  options.title = title;
  wmh_buffer out{};
  Exported exported;
  exported.status = wmh_convert_to_buffer(wmhtest::Module(), file, &options, &out, &exported.result,
                                          &exported.error);
  exported.archive.assign(out.data != nullptr ? out.data : "", out.size);
  wmh_buffer_free(&out);
  wmh_file_free(file);
  return exported;
}

std::string Archive(const Bytes &bytes, int format, int policy = WMH_POLICY_DEFAULT) {
  const Exported exported = Export(bytes, format, policy);
  EXPECT_EQ(exported.status, WMH_OK) << exported.error.message;
  return exported.archive;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ModuleExport, MemoParagraphsAreTheTextLines) {
  const Bytes memo = wmhtest::Memo();
  std::vector<std::string> odt, docx;
  const Xml content(ZipPart(Archive(memo, WMH_FORMAT_ODT), "content.xml"));
  for (xmlNodePtr p : content.Nodes("//office:text/text:p")) odt.push_back(OdtParagraphText(p));
  const Xml document(ZipPart(Archive(memo, WMH_FORMAT_DOCX), "word/document.xml"));
  for (xmlNodePtr p : document.Nodes("//w:body/w:p")) docx.push_back(DocxParagraphText(p));
  // The text output writes an indent as spaces, the documents as an
  // indent; it ends a line with a form feed at the page break, the
  // documents break the page.
  std::vector<std::string> expected;
  for (const std::string &line : Lines(wmhtest::Convert(memo, WMH_FORMAT_TEXT))) {
    if (line == "\f") continue;  // the page break's own line
    expected.push_back(line.substr(line.starts_with("    ") ? 4 : 0));
  }
  EXPECT_EQ(odt, expected);
  EXPECT_EQ(docx, expected);
  // The memo's looks are all there.
  EXPECT_EQ(content.Values("//text:span[@text:style-name='T16']"),
            (std::vector<std::string>{"2", "1", "1"}));
  EXPECT_EQ(content.Values("//text:span[@text:style-name='T32']"), std::vector<std::string>{"2"});
  EXPECT_EQ(content.Values("//text:span[@text:style-name='T4']"),
            std::vector<std::string>{"final"});
  EXPECT_EQ(document.Count("//w:p[w:pPr/w:pageBreakBefore]"), 1u);
  EXPECT_EQ(document.Values("//w:p[w:pPr/w:ind/@w:left='576']").size(), 2u);
  EXPECT_EQ(document.Values("//w:p[w:r/w:tab][1]/w:pPr/w:tabs/w:tab/@w:val"),
            (std::vector<std::string>{"decimal", "decimal"}));
}

// Every look the module reports, each where the document has it.
const char *const kEveryLook =
    "{format tabs 10 30; align . ,; spacing 2}\n"
    "{flag 0x40 B}old, {flag 0x20 U}nder, {on}italic{off}, {framed O}utlined\n"
    "raised{sup 2} lowered{sub 3} {region}shaded{br} plain\n"
    "{indent 4}in{dtab}12.5{dtab}3,75\n"
    "{page}\n"
    "after the break\n";

TEST(ModuleExport, EveryLookWhereTheDocumentHasIt) {
  const Bytes bytes = wmhtest::Write(kEveryLook);
  const Xml odt(ZipPart(Archive(bytes, WMH_FORMAT_ODT), "content.xml"));
  const Xml docx(ZipPart(Archive(bytes, WMH_FORMAT_DOCX), "word/document.xml"));
  // The text of the runs with a text style whose properties meet condition,
  // and of those whose properties have property.
  const auto odtRuns = [&odt](const std::string &condition) {
    return odt.Values("//text:span[@text:style-name = //style:style[style:text-properties[" +
                      condition + "]]/@style:name]");
  };
  const auto docxRuns = [&docx](const std::string &property) {
    return docx.Values("//w:r[w:rPr/" + property + "]/w:t");
  };
  using Texts = std::vector<std::string>;
  const struct {
    const char *look;
    Texts odt, docx, expected;
  } runs[] = {
      {"bold", odtRuns("@fo:font-weight='bold'"), docxRuns("w:b"), {"B"}},
      {"underline", odtRuns("@style:text-underline-style='solid'"), docxRuns("w:u"), {"U"}},
      {"italic", odtRuns("@fo:font-style='italic'"), docxRuns("w:i"), {"italic"}},
      {"outlined", odtRuns("@style:text-outline='true'"), docxRuns("w:outline"), {"O"}},
      {"raised",
       odtRuns("starts-with(@style:text-position,'33%')"),
       docxRuns("w:position[@w:val > 0]"),
       {"2"}},
      {"lowered",
       odtRuns("starts-with(@style:text-position,'-20%')"),
       docxRuns("w:position[@w:val < 0]"),
       {"3"}},
      {"shaded", odtRuns("@fo:background-color"), docxRuns("w:shd"), {"shaded"}},
  };
  for (const auto &r : runs) {
    EXPECT_EQ(r.odt, r.expected) << "odt " << r.look;
    EXPECT_EQ(r.docx, r.expected) << "docx " << r.look;
  }

  // Paragraph formats: the style of the ODT paragraph whose text starts
  // with text, the properties of the DOCX one.
  const auto odtFormat = [&odt](const std::string &text, const std::string &attribute) {
    return odt.Values("//style:style[@style:name = //text:p[starts-with(., '" + text +
                      "')]/@text:style-name]/style:paragraph-properties/" + attribute);
  };
  const auto docxFormat = [&docx](const std::string &text, const std::string &attribute) {
    return docx.Values("//w:p[starts-with(., '" + text + "')]/w:pPr/" + attribute);
  };
  const struct {
    const char *what;
    Texts odt, odtExpected, docx, docxExpected;
  } formats[] = {
      {"double spacing",
       odtFormat("B", "@fo:line-height"),
       {"24pt"},
       docxFormat("B", "w:spacing/@w:line"),
       {"480"}},
      {"indent of 4 columns",
       odtFormat("in", "@fo:margin-left"),
       {"28.8pt"},
       docxFormat("in", "w:ind/@w:left"),
       {"576"}},
      // ODT measures stops from the indent, DOCX from the margin.  DOCX
      // aligns on the decimal point alone: "3,75" behind the comma's stop
      // (column 30) starts on column 29, so its stop is a right one on 33.
      {"stops at columns 10 and 30",
       odtFormat("in", "style:tab-stops/style:tab-stop/@style:position"),
       {"43.2pt", "187.2pt"},
       docxFormat("in", "w:tabs/w:tab/@w:pos"),
       {"1440", "4752"}},
      {"aligned on their characters",
       odtFormat("in", "style:tab-stops/style:tab-stop/@style:char"),
       {".", ","},
       docxFormat("in", "w:tabs/w:tab/@w:val"),
       {"decimal", "right"}},
      {"page break",
       odtFormat("after", "@fo:break-before"),
       {"page"},
       docxFormat("after", "w:pageBreakBefore"),
       {""}},
  };
  for (const auto &f : formats) {
    EXPECT_EQ(f.odt, f.odtExpected) << "odt " << f.what;
    EXPECT_EQ(f.docx, f.docxExpected) << "docx " << f.what;
  }
}

TEST(ModuleExport, ChunkedReadingMakesTheSameDocument) {
  // Reading a chunk at a time re-opens the attributes still open at each
  // chunk start: the runs must come out as from one chunk, byte for byte.
  const Bytes bytes = wmhtest::Write(std::string(kEveryLook) +
                                     "{on}italic across{tab}two\n"
                                     "paragraphs{off} and {flag 0x40 B}old\n");
  for (int format : {WMH_FORMAT_ODT, WMH_FORMAT_DOCX}) {
    EXPECT_TRUE(Archive(bytes, format, WMH_POLICY_AS_ONE_CHUNK) == Archive(bytes, format))
        << format;
  }
  // Stopping raw at every break, the module re-issues the tab stops of a
  // chunk start as plain ones: without aligned stops the documents agree.
  const Bytes plainStops = wmhtest::Write(
      "{format tabs 10 20}\n"
      "{on}italic across{tab}two\n"
      "paragraphs{off} and {flag 0x40 B}old\n"
      "{region}shaded{br} a{tab}1.5\n"
      "{page}\n"
      "end\n");
  for (int format : {WMH_FORMAT_ODT, WMH_FORMAT_DOCX}) {
    EXPECT_TRUE(Archive(plainStops, format, WMH_POLICY_STOP_RAW) == Archive(plainStops, format))
        << format;
  }
}

TEST(ModuleExport, TitleAndProducerInTheMetadata) {
  const Bytes memo = wmhtest::Memo();
  const std::string producer = "wordmarc/" WMH_VERSION;
  for (const char *title : {static_cast<const char *>(nullptr), "Budget & <plans>"}) {
    const std::string expected = title != nullptr ? title : "WordMARC document";
    const Exported odt = Export(memo, WMH_FORMAT_ODT, WMH_POLICY_DEFAULT, title);
    const Xml meta(ZipPart(odt.archive, "meta.xml"));
    EXPECT_EQ(meta.Value("//dc:title"), expected);
    EXPECT_EQ(meta.Value("//meta:generator"), producer);
    const Exported docx = Export(memo, WMH_FORMAT_DOCX, WMH_POLICY_DEFAULT, title);
    EXPECT_EQ(Xml(ZipPart(docx.archive, "docProps/core.xml")).Value("//dc:title"), expected);
    EXPECT_EQ(Xml(ZipPart(docx.archive, "docProps/app.xml")).Value("//ep:Application"), producer);
  }
}

int32_t Refuse(void *, const char *, size_t) { return 1; }
int32_t Take(void *context, const char *bytes, size_t size) {
  static_cast<std::string *>(context)->append(bytes, size);
  return 0;
}

TEST(ModuleExport, FailuresAreOutputErrorsThatStopTheRun) {
  const Bytes memo = wmhtest::Memo();
  for (int format : {WMH_FORMAT_ODT, WMH_FORMAT_DOCX}) {
    SCOPED_TRACE(format);
    wmh_convert_options options{};
    options.format = format;
    // The callback refuses the document, which comes when the memo is read.
    wmh_file *file = wmhtest::MemoryFile(memo);
    wmh_run_result result{};
    wmh_error error{};
    EXPECT_EQ(wmh_convert(wmhtest::Module(), file, &options, Refuse, nullptr, &result, &error),
              WMH_ERR_OUTPUT);
    EXPECT_EQ(error.code, WMH_ERR_OUTPUT);
    EXPECT_STREQ(error.message, "cannot write the output");
    EXPECT_EQ(result.paragraphs, 23);
    wmh_file_free(file);

    // Where no temporary file can be made, the run stops at the first break
    // and nothing is handed over.
    const char *const saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/nonexistent/directory", 1);
    file = wmhtest::MemoryFile(memo);
    std::string taken;
    const int status =
        wmh_convert(wmhtest::Module(), file, &options, Take, &taken, &result, &error);
    wmh_file_free(file);
    if (saved != nullptr) {
      setenv("TMPDIR", previous.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(status, WMH_ERR_OUTPUT);
    EXPECT_EQ(std::string(error.message)
                  .rfind("cannot make a temporary file in /nonexistent/directory: ", 0),
              0u)
        << error.message;
    EXPECT_LE(result.paragraphs + result.page_breaks, 1);
    EXPECT_EQ(taken, "");
  }
}

}  // namespace
