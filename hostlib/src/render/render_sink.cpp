/*
 * Lays paragraphs out on pages and sends the result through Cairo as a PDF or as one PNG. The
 * decoded calls go into grid_, which hands paragraphs back to Paragraph; that wraps them, opens
 * and closes pages, and draws while a Cairo context exists. Cairo's bytes return through
 * CairoStream to Write, gather in pending_ and reach the output in Flush. The first failure is
 * kept in failure_ and stops later drawing and output. Finish has to be called after the last
 * input, since it closes the last page and completes the PDF.
 */
#include "render/render_sink.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>

#include "render/page_painter.h"

namespace wmhost {
namespace {

constexpr double kTopMarginPoints = 56.69;  // 2 cm
constexpr double kBottomMarginPoints = 56.69;
// The least room beside the line: a line longer than the page allows
// wraps where the page ends.
constexpr double kSideMarginPoints = 36;
// Output is written in pieces of this size.
constexpr size_t kOutputBufferBytes = 64u << 10;

}  // namespace

// Cairo's stream of the PDF and of the PNG, into the output.
struct CairoStream {
  // A false from Write becomes a write error, which Cairo keeps as the status of the surface it
  // was writing.
  static cairo_status_t Write(void *closure, const unsigned char *bytes, unsigned int size) {
    return static_cast<RenderSink *>(closure)->Write(bytes, size) ? CAIRO_STATUS_SUCCESS
                                                                  : CAIRO_STATUS_WRITE_ERROR;
  }
};

Paper LocalePaper() {
  // A locale object of its own: the program's locale stays as it is.
  locale_t locale = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
  // No locale can be made when the environment names one that is not installed; the paper is then
  // A4.
  if (locale == static_cast<locale_t>(0)) return Paper::kA4;
  const char *width = nl_langinfo_l(_NL_PAPER_WIDTH, locale);
  // glibc hands the number itself in place of the string's pointer.
  const auto millimetres = static_cast<unsigned>(reinterpret_cast<uintptr_t>(width));
  // The width is already copied out as a number, so the locale can go before the comparison.
  freelocale(locale);
  return millimetres == 216 ? Paper::kLetter : Paper::kA4;
}

// Sizes are in points, 72 to the inch: Letter is 8.5 by 11 inches, so 612 by 792; A4 is 210 by 297
// mm, so 210 / 25.4 * 72 = 595.276 wide.
PaperSize SizeOf(Paper paper) {
  return paper == Paper::kLetter ? PaperSize{612, 792} : PaperSize{595.276, 841.89};
}

// Members are initialised in the order the class declares them: grid_ and paper_ read options_, so
// options_ must stay declared before both. The callback holds this, so the sink must stay at its
// address while grid_ is in use.
RenderSink::RenderSink(RenderOptions options, ByteOutput &out)
    : options_(std::move(options)),
      out_(out),
      grid_(*options_.charset, [this](const GridParagraph &p) { Paragraph(p); }),
      painter_(std::make_unique<PagePainter>()),
      paper_(SizeOf(options_.paper)) {
  if (!painter_->ready()) {
    Fail("no monospaced font could be loaded (install fonts-dejavu-core)");
    return;
  }
  if (options_.target == RenderOptions::Target::kPdf) {
    // The PDF surface exists from the start and serves all pages; a PNG's surface waits until
    // StartPage reaches the wanted page.
    surface_ = cairo_pdf_surface_create_for_stream(&CairoStream::Write, this, paper_.widthPoints,
                                                   paper_.heightPoints);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, options_.title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, options_.producer.c_str());
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) Fail("the PDF could not be begun");
  } else if (options_.page < 1) {
    Fail("there is no page " + std::to_string(options_.page) + ": pages count from 1");
  } else if (options_.widthPixels < 1 || options_.widthPixels > kMaxPngWidth) {
    Fail("a page image is 1 to " + std::to_string(kMaxPngWidth) + " pixels wide");
  }
}

RenderSink::~RenderSink() {
  // The context goes first because it holds a reference to the surface. Destroying a PDF surface
  // that was not finished makes Cairo finish it, which can still call Write; the members are alive
  // until this body ends.
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void RenderSink::Fail(std::string message) {
  // The first message wins: when the output refuses bytes, Write's own message stays and the
  // broader one that EndPage or Finish adds after Cairo's error is dropped.
  if (failure_.empty()) failure_ = std::move(message);
}

bool RenderSink::Write(const unsigned char *bytes, unsigned int size) {
  if (!failure_.empty()) return false;
  // Gathered bytes go out before a piece that would overflow the buffer, which keeps the order:
  // with 65,000 bytes pending, a piece of 1,000 makes 66,000, more than 65,536, so the 65,000 are
  // written first.
  if (pending_.size() + size > kOutputBufferBytes && !Flush()) return false;
  // A piece this large skips the buffer. Nothing older can be overtaken: had anything been
  // pending, the sum would have passed the limit and been flushed above.
  if (size >= kOutputBufferBytes) {
    if (out_.Write(reinterpret_cast<const char *>(bytes), size)) return true;
    Fail("the output could not be written");
    return false;
  }
  if (pending_.capacity() < kOutputBufferBytes) pending_.reserve(kOutputBufferBytes);
  pending_.append(reinterpret_cast<const char *>(bytes), size);
  return true;
}

bool RenderSink::Flush() {
  if (!failure_.empty()) return false;
  if (pending_.empty()) return true;
  const bool written = out_.Write(pending_.data(), pending_.size());
  // Cleared even when the write failed; failure_ then keeps Write and Flush from sending anything
  // more.
  pending_.clear();
  if (written) return true;
  Fail("the output could not be written");
  return false;
}

void RenderSink::StartPage() {
  // Closing the old page can fail or, for a PNG, complete the image, so Failed is asked before a
  // new page is counted. With page 3 wanted, the start of a fourth page writes the image and
  // pageNumber_ stays 3.
  if (pageOpen_) EndPage();
  if (Failed()) return;
  pageOpen_ = true;
  breakPending_ = false;
  ++pageNumber_;
  y_ = kTopMarginPoints;
  if (options_.target == RenderOptions::Target::kPdf) {
    // One context serves the whole PDF, so the colour is set once.
    if (cr_ == nullptr) {
      cr_ = cairo_create(surface_);
      cairo_set_source_rgb(cr_, 0, 0, 0);  // the text's, as for the page image
    }
    return;
  }
  // Other pages of a PNG run are counted and filled line by line but get no context, so Drawing is
  // false and nothing is painted.
  if (pageNumber_ != options_.page) return;
  const int width = options_.widthPixels;
  // The height keeps the paper's proportions: 800 pixels across give 1131 for A4 and 1035 for
  // Letter.
  const int height =
      std::max(1, static_cast<int>(std::lround(width * paper_.heightPoints / paper_.widthPoints)));
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cr_ = cairo_create(surface_);
  // Cairo returns a context in an error state when its surface could not be made, so this one
  // check covers both calls.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    Fail("no memory for a page image of " + std::to_string(width) + " pixels");
    return;
  }
  // A new RGB24 image starts out black, so the whole of it is painted white first.
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  // The text's black stays the source: the painter sets no other but
  // within a save and a restore.
  cairo_set_source_rgb(cr_, 0, 0, 0);
  // Both axes take the scale of the width, so rounding the height does not stretch the text. From
  // here on coordinates are points, as in the PDF.
  cairo_scale(cr_, width / paper_.widthPoints, width / paper_.widthPoints);
}

void RenderSink::EndPage() {
  pageOpen_ = false;
  // A PNG page that is not the wanted one ends here, with pageOpen_ already cleared.
  if (!Drawing() || !failure_.empty()) return;
  painter_->FinishPage(cr_);
  if (options_.target == RenderOptions::Target::kPdf) {
    // Ends this page and leaves the context ready for the next one.
    cairo_show_page(cr_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) Fail("the PDF could not be written");
    return;
  }
  cairo_destroy(cr_);
  cr_ = nullptr;
  if (cairo_surface_write_to_png_stream(surface_, &CairoStream::Write, this) !=
      CAIRO_STATUS_SUCCESS) {
    Fail("the page image could not be written");
  }
  // Cairo has handed over the whole image by now, but its tail may still be in pending_.
  Flush();
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  // Makes Failed true, so later paragraphs are ignored and the reader can stop.
  done_ = true;
}

void RenderSink::Paragraph(const GridParagraph &paragraph) {
  if (Failed()) return;
  const DocumentMargins margins = ReadDocumentMargins(savedState());
  // The room between the side margins, 523.276 points on A4 and 540 on Letter, cut down to whole
  // columns. As width never exceeds it, the centred line keeps at least the side margin.
  const int pageColumns =
      static_cast<int>((paper_.widthPoints - 2 * kSideMarginPoints) / kColumnPoints);
  const int width = std::min(margins.LineColumns(), pageColumns);
  const double left = (paper_.widthPoints - width * kColumnPoints) / 2;
  const double bottom = paper_.heightPoints - kBottomMarginPoints;
  // A pitch no page can hold is cut to the page.
  const double pitch =
      std::min(std::max(paragraph.spacingTwips, 1) / 20.0, bottom - kTopMarginPoints);
  for (const PrintedPiece &piece : WrapParagraph(paragraph, width)) {
    // A page is opened when a line needs it, not before. The small tolerance absorbs rounding, so
    // a pitch cut to the full page height still fits. On Letter at 12 points 56 lines fit; the
    // 57th would end at 740.69, below the limit of 735.31.
    if (!pageOpen_ || breakPending_ || y_ + pitch > bottom + 1e-6) StartPage();
    // StartPage may have just completed the PNG; the remaining lines are then not wanted.
    if (Failed()) return;
    if (Drawing()) {
      painter_->DrawLine(cr_, paragraph, piece.begin, piece.end,
                         left + piece.startColumn * kColumnPoints, y_, pitch);
    }
    y_ += pitch;
  }
  if (paragraph.pageBreakAfter) breakPending_ = true;
}

void RenderSink::Finish() {
  if (finished_) return;
  finished_ = true;
  // Comes before the page checks, because any paragraph it still hands over goes through Paragraph
  // and can open a page.
  grid_.Finish();
  if (Failed()) return;
  if (pageNumber_ == 0) StartPage();  // an empty document is one empty page
  if (pageOpen_) EndPage();
  if (!failure_.empty()) return;
  if (options_.target == RenderOptions::Target::kPdf) {
    // The context is released before the surface it draws on is finished.
    if (cr_ != nullptr) {
      cairo_destroy(cr_);
      cr_ = nullptr;
    }
    // Cairo writes the rest of the PDF during this call, through Write, so the last Flush has to
    // come after it.
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
      Fail("the PDF could not be written");
    Flush();
    return;
  }
  // The document ended before the wanted page: asking for page 2 of an empty document reports that
  // it has 1 page.
  if (!done_) {
    Fail("there is no page " + std::to_string(options_.page) + ": the document has " +
         std::to_string(pageNumber_) + (pageNumber_ == 1 ? " page" : " pages"));
  }
}

}  // namespace wmhost
