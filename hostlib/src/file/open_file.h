// Opening the file objects: a path, a descriptor or a caller's stream, each
// as the kind of file that reads it best.
#ifndef WORDMARC_HOST_OPEN_FILE_H
#define WORDMARC_HOST_OPEN_FILE_H

#include <memory>
#include <string>

#include "common/status.h"
#include "file/host_file_slots.h"
#include "wordmarc_host.h"

namespace wmhost {

// Opens a regular file for reading without ever waiting: anything else (a
// directory, a FIFO, a device) is refused before it is opened.  The reason on
// failure names no file ("No such file or directory", "is a directory",
// "not a regular file: a FIFO").
Status OpenRegularFile(const std::string &path, int &fd);
// The whole of a file ("-": standard input).
Status ReadWholeFile(const std::string &path, std::string &bytes,
                     uint64_t readLimit = WMH_READ_LIMIT_DEFAULT);

// "-" is standard input, read into memory; any other path must be a regular
// file.
Status OpenPath(const std::string &path, std::unique_ptr<File> &file,
                uint64_t readLimit = WMH_READ_LIMIT_DEFAULT);
// A regular file is read where it lies; anything else is read to its end now.
Status OpenDescriptor(int fd, bool takeOwnership, std::string name, std::unique_ptr<File> &file,
                      uint64_t readLimit = WMH_READ_LIMIT_DEFAULT);
// A stream without seek is read to its end into memory.
Status OpenStream(const wmh_stream &stream, std::unique_ptr<File> &file,
                  uint64_t readLimit = WMH_READ_LIMIT_DEFAULT);

}  // namespace wmhost

#endif
