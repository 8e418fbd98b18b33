// What the document exporters are told besides the document.
#ifndef WORDMARC_HOST_EXPORT_EXPORT_OPTIONS_H
#define WORDMARC_HOST_EXPORT_EXPORT_OPTIONS_H

#include <string>

#include "export/document_flow.h"

namespace wmhost {

struct ExportOptions {
  // The character set, as for the text output.  Required.
  CharacterDecoder decode;
  // The document's name: the title in the document's metadata.  UTF-8.
  std::string title;
  // wordmarc's version: the metadata names the producer "wordmarc/<version>".
  std::string version;
  // Where the temporary files go: empty for $TMPDIR, or /tmp without it.
  std::string temporaryDirectory;
};

// "wordmarc/<version>".
std::string ProducerName(const ExportOptions &options);

}  // namespace wmhost

#endif
