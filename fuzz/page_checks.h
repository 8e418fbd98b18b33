// What the renderer's outputs must be, checked with well-kept readers (for
// the render fuzz target and the C interface's tests): a PDF that Poppler
// opens with at least one page, and a PNG that Cairo decodes.  Each check
// answers an empty string, or what is wrong.
#ifndef WORDMARC_PAGE_CHECKS_H
#define WORDMARC_PAGE_CHECKS_H

#include <string>
#include <string_view>

namespace wmcheck {

struct PdfFacts {
  int pages = 0;
  std::string title;  // from the metadata, UTF-8; empty when there is none
  double firstPageWidth = 0, firstPageHeight = 0;  // points
};
// Opened by Poppler from the bytes, every page loaded.
std::string PdfProblem(std::string_view pdf, PdfFacts *facts = nullptr);

struct PngFacts {
  int width = 0, height = 0;
};
// Decoded whole by cairo_image_surface_create_from_png_stream.
std::string PngProblem(std::string_view png, PngFacts *facts = nullptr);

}  // namespace wmcheck

#endif
