/*
 * Hands each in-memory output to a real decoder and turns the outcome into a problem string. The
 * PDF goes to Poppler as one byte block; the PNG is pulled by Cairo through a callback that keeps
 * its place in the view.
 */
#include "page_checks.h"

#include <cairo.h>
#include <poppler.h>

#include <cstring>

namespace wmcheck {

std::string PdfProblem(std::string_view pdf, PdfFacts *facts) {
  PdfFacts found;
  GBytes *bytes = g_bytes_new(pdf.data(), pdf.size());
  GError *error = nullptr;
  PopplerDocument *document = poppler_document_new_from_bytes(bytes, nullptr, &error);
  // The document holds its own reference to the bytes, so this one can go whether or not opening
  // worked.
  g_bytes_unref(bytes);
  if (document == nullptr) {
    std::string problem = "Poppler cannot open the PDF";
    if (error != nullptr) problem += std::string(": ") + error->message;
    g_clear_error(&error);
    return problem;
  }
  std::string problem;
  found.pages = poppler_document_get_n_pages(document);
  if (found.pages < 1) problem = "the PDF has no page";
  // Stops at the first page that fails to load; index 2 is reported as page 3.
  for (int i = 0; i < found.pages && problem.empty(); ++i) {
    PopplerPage *page = poppler_document_get_page(document, i);
    if (page == nullptr) {
      problem = "Poppler cannot load page " + std::to_string(i + 1);
      break;
    }
    if (i == 0) poppler_page_get_size(page, &found.firstPageWidth, &found.firstPageHeight);
    g_object_unref(page);
  }
  if (gchar *title = poppler_document_get_title(document)) {
    found.title = title;
    g_free(title);
  }
  g_object_unref(document);
  // Facts are also filled when a page problem was found, but stay untouched when the document did
  // not open.
  if (facts != nullptr) *facts = found;
  return problem;
}

namespace {

struct PngReading {
  std::string_view data;
  size_t at = 0;
  static cairo_status_t Read(void *closure, unsigned char *out, unsigned int length) {
    PngReading &r = *static_cast<PngReading *>(closure);
    // The place never passes the end, so the subtraction cannot wrap: with 10 bytes, 8 read and 4
    // wanted, 2 < 4 is an error.
    if (r.data.size() - r.at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r.data.data() + r.at, length);
    r.at += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

}  // namespace

std::string PngProblem(std::string_view png, PngFacts *facts) {
  PngReading reading{png};
  // Cairo returns an error surface rather than null, so status and destroy work on both outcomes.
  cairo_surface_t *image = cairo_image_surface_create_from_png_stream(&PngReading::Read, &reading);
  const cairo_status_t status = cairo_surface_status(image);
  std::string problem;
  if (status != CAIRO_STATUS_SUCCESS) {
    problem = std::string("Cairo cannot decode the PNG: ") + cairo_status_to_string(status);
  } else if (facts != nullptr) {
    facts->width = cairo_image_surface_get_width(image);
    facts->height = cairo_image_surface_get_height(image);
  }
  cairo_surface_destroy(image);
  return problem;
}

}  // namespace wmcheck
