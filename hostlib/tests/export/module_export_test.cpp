// The exporters fed by the real module: the bundled memo and documents of
// the writer's source language, driven the way the program drives them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "docx_exporter.h"
#include "export_test_support.h"
#include "odt_exporter.h"
#include "tool_harness.h"

namespace wmhost {
namespace {

using testing::DecodeInto;
using testing::DocxParagraphText;
using testing::OdtParagraphText;
using testing::StringOutput;
using testing::TestOptions;
using testing::Xml;
using testing::ZipPart;

std::string MemoSource() {
  std::ifstream in(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <class Exporter>
std::string Export(const std::string &source, wmtool::testing::SessionOptions session = {}) {
  StringOutput output;
  Exporter exporter(output, TestOptions());
  DecodeInto(source, exporter, session);
  EXPECT_FALSE(exporter.failed()) << exporter.failure();
  return output.data;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ModuleExport, MemoParagraphsAreTheTextLines) {
  const std::string source = MemoSource();
  const std::vector<std::string> lines = Lines(wmtool::testing::Text(source));
  std::vector<std::string> odt, docx;
  const Xml content(ZipPart(Export<OdtExporter>(source), "content.xml"));
  for (xmlNodePtr p : content.Nodes("//office:text/text:p")) odt.push_back(OdtParagraphText(p));
  const Xml document(ZipPart(Export<DocxExporter>(source), "word/document.xml"));
  for (xmlNodePtr p : document.Nodes("//w:body/w:p")) docx.push_back(DocxParagraphText(p));
  // The text output writes an indent as spaces, the documents as an
  // indent; it ends a line with a form feed at the page break, the
  // documents break the page.
  std::vector<std::string> unindented;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "\f") continue;  // the page break's own line
    unindented.push_back(lines[i].substr(lines[i].starts_with("    ") ? 4 : 0));
  }
  EXPECT_EQ(odt, unindented);
  EXPECT_EQ(docx, unindented);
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

TEST(ModuleExport, ChunkedReadingMakesTheSameDocument) {
  // Stopping at every break re-opens the attributes still open at each
  // chunk start: the runs must come out as from one chunk.  (Decimal tabs
  // are left out: a chunk start re-issues the stops as plain ones, so the
  // formats would differ as the module reports them.)
  const std::string source =
      "{format tabs 10 20}\n"
      "{on}italic across{tab}two\n"
      "paragraphs{off} and {flag 0x40 B}old\n"
      "{region}shaded{br} a{tab}1.5\n"
      "{page}\n"
      "end\n";
  wmtool::testing::SessionOptions chunked;
  chunked.chunked = true;
  const std::string odt = Export<OdtExporter>(source);
  const std::string docx = Export<DocxExporter>(source);
  EXPECT_EQ(ZipPart(odt, "content.xml"),
            ZipPart(Export<OdtExporter>(source, chunked), "content.xml"));
  EXPECT_EQ(ZipPart(docx, "word/document.xml"),
            ZipPart(Export<DocxExporter>(source, chunked), "word/document.xml"));
}

}  // namespace
}  // namespace wmhost
