// Printed pages through the C interface: the memo as a PDF that Poppler
// reads and as page images that Cairo decodes, the options struct read no
// further than its size, and what the renderer refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <string>

#include "host_test_support.h"
#include "page_checks.h"

namespace wmhtest {
namespace {

using wmcheck::PdfFacts;
using wmcheck::PngFacts;

struct Rendered {
  int status = WMH_OK;
  std::string output;
  wmh_error error{};
  int writes = 0;
  int failAt = 0;  // the write that fails, from 1; 0 none
};

int32_t Take(void *context, const char *bytes, size_t size) {
  Rendered &r = *static_cast<Rendered *>(context);
  if (++r.writes == r.failAt) return 1;
  r.output.append(bytes, size);
  return 0;
}

Rendered Render(const Bytes &doc, int format, const wmh_render_options *options, int failAt = 0) {
  Rendered r;
  r.failAt = failAt;
  wmh_file *file = MemoryFile(doc);
  r.status = (format == WMH_FORMAT_PDF ? wmh_render_pdf : wmh_render_png)(Module(), file, options,
                                                                          &Take, &r, &r.error);
  wmh_file_free(file);
  return r;
}

wmh_render_options Options(int paper = WMH_PAPER_A4, int page = 0, int width = 0) {
  wmh_render_options options = WMH_RENDER_OPTIONS_INIT;
  options.paper = paper;
  options.page = page;
  options.width = width;
  return options;
}

PngFacts Image(const Rendered &r) {
  PngFacts facts;
  EXPECT_EQ(wmcheck::PngProblem(r.output, &facts), "");
  return facts;
}

// The image's height for a width on the paper (A4 595.276 x 841.89 points,
// Letter 612 x 792).
int HeightFor(int width, int paper) {
  const double aspect = paper == WMH_PAPER_LETTER ? 792 / 612.0 : 841.89 / 595.276;
  return static_cast<int>(std::lround(width * aspect));
}

// The build of these tests has the renderer (without it they are not built).
TEST(Renderer, IsAvailable) { EXPECT_EQ(wmh_render_available(), 1); }

TEST(Renderer, TheMemoIsAPdfOfItsPagesWithItsTitleAndPaper) {
  for (int paper : {WMH_PAPER_A4, WMH_PAPER_LETTER}) {
    wmh_render_options options = Options(paper);
    options.title = "Memo \xC3\xA9t\xC3\xA9";
    const Rendered r = Render(Memo(), WMH_FORMAT_PDF, &options);
    ASSERT_EQ(r.status, WMH_OK) << r.error.message;
    PdfFacts facts;
    ASSERT_EQ(wmcheck::PdfProblem(r.output, &facts), "");
    EXPECT_EQ(facts.pages, 2);  // the memo's one page break
    EXPECT_EQ(facts.title, "Memo \xC3\xA9t\xC3\xA9");
    EXPECT_NEAR(facts.firstPageWidth, paper == WMH_PAPER_A4 ? 595.276 : 612, 0.01);
    EXPECT_NEAR(facts.firstPageHeight, paper == WMH_PAPER_A4 ? 841.89 : 792, 0.01);
  }
  // No options at all: the defaults, the title the library's own.
  const Rendered r = Render(Memo(), WMH_FORMAT_PDF, nullptr);
  ASSERT_EQ(r.status, WMH_OK) << r.error.message;
  PdfFacts facts;
  ASSERT_EQ(wmcheck::PdfProblem(r.output, &facts), "");
  EXPECT_EQ(facts.title, "WordMARC document");
}

TEST(Renderer, EachPageOfTheMemoIsAnImageAtTheWidthAsked) {
  struct Case {
    int paper, page, width, expectWidth;
  } cases[] = {
      {WMH_PAPER_A4, 0, 0, 800},  // zeros: page 1, 800 pixels
      {WMH_PAPER_A4, 2, 800, 800}, {WMH_PAPER_LETTER, 1, 800, 800},   {WMH_PAPER_A4, 1, 128, 128},
      {WMH_PAPER_A4, 1, 1, 1},     {WMH_PAPER_LETTER, 2, 4096, 4096},
  };
  std::string pageOne, pageTwo;
  for (const Case &c : cases) {
    const wmh_render_options options = Options(c.paper, c.page, c.width);
    const Rendered r = Render(Memo(), WMH_FORMAT_PNG, &options);
    ASSERT_EQ(r.status, WMH_OK) << r.error.message << " page " << c.page << " width " << c.width;
    const PngFacts facts = Image(r);
    EXPECT_EQ(facts.width, c.expectWidth);
    EXPECT_EQ(facts.height, std::max(1, HeightFor(c.expectWidth, c.paper)));
    if (c.paper == WMH_PAPER_A4 && c.width % 800 == 0) (c.page == 2 ? pageTwo : pageOne) = r.output;
  }
  EXPECT_FALSE(pageOne.empty() || pageTwo.empty() || pageOne == pageTwo);
}

TEST(Renderer, AnOlderSmallerOptionsStructIsReadNoFurtherThanItsStructSize) {
  // What a caller built against a header without the page and width has:
  // the fields after the title are not its own, and must not be read.
  struct OlderOptions {
    uint32_t struct_size;
    int32_t paper;
    const char *charset;
    const char *title;
  };
  static_assert(sizeof(OlderOptions) == offsetof(wmh_render_options, page));
  struct {
    OlderOptions older;
    int32_t notOurs[2] = {3, 5000};  // where page and width would be: refused if read
  } memory;
  memory.older = {uint32_t{sizeof(OlderOptions)}, WMH_PAPER_LETTER, "cp437", "older"};
  const auto *options = reinterpret_cast<const wmh_render_options *>(&memory);

  const Rendered png = Render(Memo(), WMH_FORMAT_PNG, options);
  ASSERT_EQ(png.status, WMH_OK) << png.error.message;
  const PngFacts facts = Image(png);
  EXPECT_EQ(facts.width, 800);
  EXPECT_EQ(facts.height, HeightFor(800, WMH_PAPER_LETTER));  // the paper it did set
  wmh_render_options firstPage = Options(WMH_PAPER_LETTER);
  firstPage.charset = "cp437";
  EXPECT_TRUE(png.output == Render(Memo(), WMH_FORMAT_PNG, &firstPage).output);

  const Rendered pdf = Render(Memo(), WMH_FORMAT_PDF, options);
  ASSERT_EQ(pdf.status, WMH_OK) << pdf.error.message;
  PdfFacts pdfFacts;
  ASSERT_EQ(wmcheck::PdfProblem(pdf.output, &pdfFacts), "");
  EXPECT_EQ(pdfFacts.title, "older");

  // Only the paper: the rest defaults.
  memory.older.struct_size = offsetof(OlderOptions, charset);
  memory.older.title = "never read";
  const Rendered paperOnly = Render(Memo(), WMH_FORMAT_PDF, options);
  ASSERT_EQ(paperOnly.status, WMH_OK) << paperOnly.error.message;
  ASSERT_EQ(wmcheck::PdfProblem(paperOnly.output, &pdfFacts), "");
  EXPECT_EQ(pdfFacts.title, "WordMARC document");
  EXPECT_NEAR(pdfFacts.firstPageWidth, 612, 0.01);
  // Less than the size field itself: refused.
  for (uint32_t size : {1u, 3u}) {
    memory.older.struct_size = size;
    const Rendered r = Render(Memo(), WMH_FORMAT_PNG, options);
    EXPECT_EQ(r.status, WMH_ERR_ARGUMENT) << size;
    EXPECT_STREQ(r.error.message, "render options: struct_size too small");
    EXPECT_TRUE(r.output.empty());
  }
  // Zero stands for the whole struct of version 1.0, which reaches the
  // garbage: page 3 of two, 5000 pixels wide, refused.
  memory.older.struct_size = 0;
  EXPECT_EQ(Render(Memo(), WMH_FORMAT_PNG, options).status, WMH_ERR_ARGUMENT);
}

TEST(Renderer, WhatItCannotDrawIsRefusedWithNothingWritten) {
  struct Case {
    const char *what;
    int format, paper, page, width;
    const char *charset;
    const char *message;
  } cases[] = {
      {"page past the end", WMH_FORMAT_PNG, WMH_PAPER_A4, 3, 0, nullptr,
       "there is no page 3: the document has 2 pages"},
      {"page far past the end", WMH_FORMAT_PNG, WMH_PAPER_A4, 2147483647, 128, nullptr,
       "there is no page 2147483647: the document has 2 pages"},
      {"negative page", WMH_FORMAT_PNG, WMH_PAPER_A4, -1, 0, nullptr,
       "there is no page -1: pages count from 1"},
      {"too wide", WMH_FORMAT_PNG, WMH_PAPER_A4, 1, 4097, nullptr,
       "a page image is 1 to 4096 pixels wide"},
      {"negative width", WMH_FORMAT_PNG, WMH_PAPER_A4, 1, -1, nullptr,
       "a page image is 1 to 4096 pixels wide"},
      {"unknown paper", WMH_FORMAT_PDF, 3, 0, 0, nullptr, "unknown paper 3"},
      {"unknown set", WMH_FORMAT_PDF, WMH_PAPER_A4, 0, 0, "ebcdic",
       "unknown character set 'ebcdic'"},
  };
  for (const Case &c : cases) {
    wmh_render_options options = Options(c.paper, c.page, c.width);
    options.charset = c.charset;
    const Rendered r = Render(Memo(), c.format, &options);
    EXPECT_EQ(r.status, WMH_ERR_ARGUMENT) << c.what;
    EXPECT_STREQ(r.error.message, c.message) << c.what;
    EXPECT_EQ(r.error.code, WMH_ERR_ARGUMENT) << c.what;
    EXPECT_TRUE(r.output.empty()) << c.what;
  }
  wmh_error error{};
  const wmh_render_options options = Options();
  EXPECT_EQ(wmh_render_pdf(nullptr, nullptr, &options, &Take, nullptr, &error), WMH_ERR_ARGUMENT);
  EXPECT_STREQ(error.message, "no module or no file");
}

TEST(Renderer, ARefusedFileIsNotADocumentAndGetsNoPage) {
  const Bytes plain = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'};
  const wmh_render_options options = Options();
  for (int format : {WMH_FORMAT_PDF, WMH_FORMAT_PNG}) {
    const Rendered r = Render(plain, format, &options);
    EXPECT_EQ(r.status, WMH_ERR_NOT_A_DOCUMENT) << format;
    EXPECT_STREQ(r.error.message, "memory: not a WordMARC document: no format record found");
    EXPECT_TRUE(r.output.empty()) << format;
  }
}

// Pages of plain lines, more than the renderer gathers before it writes.
Bytes LongDocument() {
  std::string source;
  for (int i = 0; i < 20000; ++i) {
    source += "Line " + std::to_string(i) + " of a document long enough for many pages.\n";
  }
  return Write(source);
}

TEST(Renderer, ALongDocumentIsHandedOverInPiecesAsItIsMade) {
  const wmh_render_options options = Options();
  const Rendered r = Render(LongDocument(), WMH_FORMAT_PDF, &options);
  ASSERT_EQ(r.status, WMH_OK) << r.error.message;
  EXPECT_GT(r.writes, 2);
  PdfFacts facts;
  ASSERT_EQ(wmcheck::PdfProblem(r.output, &facts), "");
  EXPECT_GT(facts.pages, 50);
}

TEST(Renderer, AFailedWriteFailsTheRenderAndNothingMoreIsWritten) {
  const wmh_render_options options = Options(WMH_PAPER_A4, 2, 128);
  const Bytes doc = LongDocument();
  for (int format : {WMH_FORMAT_PDF, WMH_FORMAT_PNG}) {
    const Rendered whole = Render(doc, format, &options);
    ASSERT_EQ(whole.status, WMH_OK) << whole.error.message;
    std::set<int> failures = {1, whole.writes};
    if (whole.writes > 2) failures.insert(2);
    for (int failAt : failures) {
      const Rendered r = Render(doc, format, &options, failAt);
      EXPECT_EQ(r.status, WMH_ERR_OUTPUT) << format << " failing write " << failAt;
      EXPECT_STREQ(r.error.message, "the output could not be written");
      EXPECT_EQ(r.writes, failAt) << format;  // never called again after the failure
      EXPECT_TRUE(r.output == whole.output.substr(0, r.output.size()));
    }
  }
}

}  // namespace
}  // namespace wmhtest
