// Whole documents: one document converted to one of the output formats,
// and the identification of a file.
#ifndef WORDMARC_HOST_CONVERT_H
#define WORDMARC_HOST_CONVERT_H

#include <functional>
#include <memory>
#include <string>

#include "charset/charset.h"
#include "driver/saved_margins.h"
#include "driver/session.h"

namespace wmhost {

struct ConvertOptions {
  int format = WMH_FORMAT_TEXT;
  bool expandTabs = false;
  const Charset *charset = &Charset::Latin1();
  std::string title = "WordMARC document";
  int policy = WMH_POLICY_ONE_CHUNK;
  bool balance = false;      // fill the result's balance
  Sink *observer = nullptr;  // hears every call the converter hears
  // PDF and PNG: the paper (WMH_PAPER_*; default: the locale's), and the
  // PNG's page (from 1) and width in pixels.
  int paper = WMH_PAPER_DEFAULT;
  int page = 1;
  int widthPixels = 800;
};

// Whether this build has the PDF and PNG renderer.
bool CanRender();

// The sink that writes format to out, or null with status set.  margins
// tells a page layout the document's margins as the run goes (unset: the
// module's defaults).
std::unique_ptr<Sink> MakeConverter(const ConvertOptions &options, ByteOutput &out, Status &status,
                                    std::function<DocumentMargins()> margins = {});

// Converts the document; result (may be null) receives the run's counts.
Status Convert(const Module &module, File &file, const ConvertOptions &options, ByteOutput &out,
               wmh_run_result *result);

// Decodes the document to count its breaks; a refused file is not an error.
Status Identify(const Module &module, File &file, int policy, wmh_identity &identity);

}  // namespace wmhost

#endif
