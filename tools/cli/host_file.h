// The program's file object for the module: a HostFile slot table over an
// open file, or over bytes held in memory (standard input, which cannot be
// positioned, is read into memory first).
#ifndef WORDMARC_TOOLS_HOST_FILE_H
#define WORDMARC_TOOLS_HOST_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wordmarc.h"

namespace wmtool {

// Opens a regular file for reading without ever waiting: anything else (a
// directory, a FIFO, a device) is refused before it is opened.  Returns the
// descriptor, or -1 with error set to the reason.
int OpenRegularFile(const std::string &path, std::string &error);

// Reads the whole of a file ("-": standard input) into bytes.
bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error);

class DocumentFile {
 public:
  // "-" is standard input; any other path must be a regular file.  On
  // failure returns null and sets error to the reason (the caller names the
  // file).
  static std::unique_ptr<DocumentFile> Open(const std::string &path, std::string &error);
  static std::unique_ptr<DocumentFile> FromBytes(std::vector<uint8_t> bytes);
  ~DocumentFile();
  DocumentFile(const DocumentFile &) = delete;
  DocumentFile &operator=(const DocumentFile &) = delete;

  // The slot table the module calls; its address is this object's.
  HostFile *host() { return &slots_; }
  int64_t size() const { return size_; }
  // The byte at offset, or -1 outside the file; the position the module
  // reads at is left alone.
  int ByteAt(int64_t offset) const;

 private:
  DocumentFile() = default;
  static DocumentFile *Of(HostFile *f) { return reinterpret_cast<DocumentFile *>(f); }
  static int32_t Read(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count);
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset);
  static int32_t Tell(HostFile *f, int32_t *position);
  static int32_t Query(HostFile *f, int32_t code, intptr_t zero);
  static int32_t Seek64(HostFile *f, int32_t whence, int64_t offset);
  static int32_t Tell64(HostFile *f, int64_t *position);
  bool MoveTo(int32_t whence, int64_t offset);

  HostFile slots_{};  // first, so that the HostFile address is the object's
  int fd_ = -1;       // -1: the bytes are in memory
  std::vector<uint8_t> bytes_;
  int64_t size_ = 0;
  // ByteAt looks behind the reading position again and again: keep the
  // stretch around the last byte it read.
  mutable std::vector<uint8_t> window_;
  mutable int64_t windowStart_ = 0;
  int64_t position_ = 0;
};

}  // namespace wmtool

#endif
