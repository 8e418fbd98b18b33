// The document as printed pages: a PDF of every page, or a PNG of one.
// The lines are those of the grid (render/grid_lines.h), wrapped at the
// document's line length, which the margins of its format record give;
// the line is centred on the page.  Lines go down the page at the module's
// line pitch (240 twips, single spacing, is 12 points) between margins of
// 2 cm at top and bottom; a page break starts a new page for the text that
// follows it, so that a break at the very end adds no empty page.
//
// Memory is bounded by a page: each page is drawn as its lines come and
// handed to the output when it is full.  A PNG is drawn for its page only,
// and the document is read no further than that page.
#ifndef WORDMARC_HOST_RENDER_RENDER_SINK_H
#define WORDMARC_HOST_RENDER_RENDER_SINK_H

#include <functional>
#include <memory>
#include <string>

#include "driver/document_margins.h"
#include "render/grid_lines.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace wmhost {

class PagePainter;

enum class Paper { kA4, kLetter };

// The paper of the user's locale (LC_PAPER, by way of LC_ALL and LANG):
// Letter where its width is 216 mm, else A4.
Paper LocalePaper();

struct PaperSize {
  double widthPoints;
  double heightPoints;
};
PaperSize SizeOf(Paper paper);

struct RenderOptions {
  enum class Target { kPdf, kPng };
  Target target = Target::kPdf;
  Paper paper = Paper::kA4;
  const Charset *charset = &Charset::Latin1();
  std::string title;      // the PDF's title
  std::string producer;   // "wordmarc/<version>"
  int page = 1;           // PNG: the page, from 1
  int widthPixels = 800;  // PNG: the image's width; the height follows the paper
};

inline constexpr int kMaxPngWidth = 4096;

class RenderSink : public Sink {
 public:
  RenderSink(RenderOptions options, ByteOutput &out);
  ~RenderSink() override;

  void Characters(const int32_t *chars, size_t count) override { grid_.Characters(chars, count); }
  void Special(int32_t code) override { grid_.Special(code); }
  void TabStop(const TabStopRecord &stop) override { grid_.TabStop(stop); }
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override {
    grid_.Break(type, zero, answer, kind);
  }
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override {
    grid_.Spacing(mode, twips, b, c);
  }
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override {
    grid_.Property(selector, a, b, c);
  }
  void Finish() override;
  // Also true once the PNG's page is out: the rest need not be read.
  bool Failed() const override { return !failure_.empty() || done_; }
  std::string FailureReason() const override { return failure_; }

  // The PNG's page has been written; the document needs no more reading.
  bool done() const { return done_; }
  const std::string &failure() const { return failure_; }
  int pages() const { return pageNumber_; }

 private:
  void Paragraph(const GridParagraph &paragraph);
  void StartPage();
  void EndPage();
  bool Drawing() const { return cr_ != nullptr; }
  void Fail(std::string message);
  // Every byte of the output goes through here.  Cairo hands it over in
  // pieces of a few dozen bytes, so it is gathered into pending_ and
  // written out in large pieces.
  bool Write(const unsigned char *bytes, unsigned int size);
  bool Flush();
  friend struct CairoStream;

  RenderOptions options_;
  ByteOutput &out_;
  GridLines grid_;
  std::unique_ptr<PagePainter> painter_;
  PaperSize paper_;
  cairo_surface_t *surface_ = nullptr;
  cairo_t *cr_ = nullptr;
  bool pageOpen_ = false;
  bool breakPending_ = false;
  int pageNumber_ = 0;
  double y_ = 0;  // the top of the next line
  bool done_ = false;
  bool finished_ = false;
  std::string pending_;
  std::string failure_;
};

}  // namespace wmhost

#endif
