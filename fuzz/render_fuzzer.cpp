// The page renderer on any document, in any character set, with any title
// and paper: the PDF is one that Poppler's library opens, with at least one
// page, every page loaded, the paper asked for and the title in its
// metadata; a PNG of one of its pages is one that Cairo decodes, at the
// width asked and the height the paper gives; the page after its last is
// refused as the caller's argument, so PDF and PNG agree on the pages.
//
// Poppler's library rather than a structural check of the PDF: it reads
// the cross-reference table and every page object as a viewer does, and
// links into the target like libxml2 and minizip do for the exporters'.
//
// Input: the converters' head (ConverterInput: set, title), then
//   byte 0    bits 0-1 the paper (default, A4, Letter, A4), bits 2-7 the
//             PNG's width: 1 + 4 * that (thumbnails, for speed)
//   byte 1    which page of the PDF's the PNG draws, counted round
//   the rest  the document
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert_fuzz.h"
#include "fuzz_host.h"
#include "host_memory.h"
#include "page_checks.h"

namespace {

using namespace wmfuzz;
using namespace wmcheck;

constexpr int32_t kPapers[4] = {WMH_PAPER_DEFAULT, WMH_PAPER_A4, WMH_PAPER_LETTER, WMH_PAPER_A4};
struct Points {
  double width, height;
};
constexpr Points kA4{595.276, 841.89}, kLetter{612, 792};

int32_t Collect(void *context, const char *bytes, size_t size) {
  static_cast<std::string *>(context)->append(bytes, size);
  return 0;
}

struct Rendered {
  int status = WMH_OK;
  std::string output;
  std::string message;
};

Rendered Render(const uint8_t *doc, size_t size, const wmh_render_options &options, int format) {
  Rendered r;
  wmh_file *file = nullptr;
  wmh_error error{};
  if (wmh_file_from_memory(doc, size, 0, &file, &error) != WMH_OK) Fail(error.message);
  r.status = (format == WMH_FORMAT_PDF ? wmh_render_pdf : wmh_render_png)(
      LinkedModuleHandle(), file, &options, &Collect, &r.output, &error);
  if (r.status != WMH_OK) r.message = error.message;
  wmh_file_free(file);
  return r;
}

void Expect(bool holds, const std::string &detail, const char *what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", detail.c_str());
  Fail(what);
}

}  // namespace

// Fontconfig links its objects by offsets from one another, which the leak
// checker cannot follow: what it allocates (for Pango's faces) would be
// counted as lost.  A Pango object left behind is still a leak.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// GLib's slice allocator would hide a Pango object left behind in blocks
// of its own; with G_SLICE=always-malloc each object is a block of the heap
// that the leak checker sees.  GLib reads the setting as it loads, before
// any code of ours runs: the process starts again with it set.
extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
  if (std::getenv("G_SLICE") == nullptr) {
    setenv("G_SLICE", "always-malloc", 1);
    execv("/proc/self/exe", *argv);
    std::perror("render_fuzzer: cannot start again with G_SLICE set");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ConverterInput head = ReadConverterInput(data, size);
  Input in(head.rest, head.restSize);
  const uint8_t settings = in.Byte();
  const uint8_t pageChoice = in.Byte();
  size_t docSize = 0;
  const uint8_t *doc = in.Rest(&docSize);
  const int32_t handles = HostMemoryLiveHandles();

  wmh_render_options options = WMH_RENDER_OPTIONS_INIT;
  options.paper = kPapers[settings & 3];
  options.charset = head.charset;
  options.title = head.title.c_str();
  const Rendered pdf = Render(doc, docSize, options, WMH_FORMAT_PDF);
  if (pdf.status == WMH_ERR_NOT_A_DOCUMENT) return 0;
  Expect(pdf.status == WMH_OK, pdf.message, "a PDF failed");
  PdfFacts facts;
  const std::string problem = PdfProblem(pdf.output, &facts);
  Expect(problem.empty(), problem, "the PDF is not one Poppler reads");
  // A title cut at its first NUL, as the C string it is passed as.
  Expect(facts.title == std::string(head.title.c_str()), facts.title,
         "the PDF's title is not ours");
  if (options.paper != WMH_PAPER_DEFAULT) {
    const Points paper = options.paper == WMH_PAPER_LETTER ? kLetter : kA4;
    Expect(std::fabs(facts.firstPageWidth - paper.width) < 0.01 &&
               std::fabs(facts.firstPageHeight - paper.height) < 0.01,
           std::to_string(facts.firstPageWidth) + " x " + std::to_string(facts.firstPageHeight),
           "the PDF's page is not of the paper asked");
  }

  // A page image of the PDF's pages, and the page after its last.
  options.width = 1 + 4 * (settings >> 2);
  options.page = 1 + pageChoice % facts.pages;
  const Rendered png = Render(doc, docSize, options, WMH_FORMAT_PNG);
  Expect(png.status == WMH_OK, png.message, "a page image of the PDF's pages failed");
  PngFacts image;
  const std::string pngProblem = PngProblem(png.output, &image);
  Expect(pngProblem.empty(), pngProblem, "the page image is not one Cairo decodes");
  const double aspect = facts.firstPageHeight / facts.firstPageWidth;
  Expect(image.width == options.width &&
             image.height == std::max(1, static_cast<int>(std::lround(options.width * aspect))),
         std::to_string(image.width) + " x " + std::to_string(image.height),
         "the page image is not of the size asked");
  options.page = facts.pages + 1;
  const Rendered past = Render(doc, docSize, options, WMH_FORMAT_PNG);
  Expect(past.status == WMH_ERR_ARGUMENT && past.output.empty(), past.message,
         "a page past the PDF's last was not refused");
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
