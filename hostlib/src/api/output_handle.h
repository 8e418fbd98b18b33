// The C handle of an output file, shared by the output writer's entry
// points and the batch's report.
#ifndef WORDMARC_HOST_OUTPUT_HANDLE_H
#define WORDMARC_HOST_OUTPUT_HANDLE_H

#include <memory>

#include "output/output_file.h"
#include "wordmarc_host.h"

struct wmh_output {
  std::unique_ptr<wmhost::OutputFile> file;
};

namespace wmhost {

inline FileId IdOf(const wmh_file_id &id) {
  return {static_cast<dev_t>(id.device), static_cast<ino_t>(id.inode)};
}

inline wmh_file_id CIdOf(const FileId &id) {
  return {static_cast<uint64_t>(id.device), static_cast<uint64_t>(id.inode)};
}

}  // namespace wmhost

#endif
