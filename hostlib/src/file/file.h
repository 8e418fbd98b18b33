// The file objects the module reads through: a HostFile slot table over
// bytes in memory, over a descriptor, or over a caller's stream.  Every kind
// counts what the module asks of it, can keep a log of the calls, and can be
// made to misbehave (wmh_file_faults) for tests, fuzzers and benchmarks.
#ifndef WORDMARC_HOST_FILE_H
#define WORDMARC_HOST_FILE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"
#include "wordmarc.h"
#include "wordmarc_host.h"

namespace wmhost {

// Where a break of type 1 came from, read from the bytes behind the position
// the module stood at when it reported the break.
struct BreakSite {
  int kind;         // WMH_BREAK_PARAGRAPH, _PAGE or _UNKNOWN
  bool endsRecord;  // the module can resume here: the break byte ended its record
};

class File {
 public:
  virtual ~File();
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // The slot table the module calls.
  HostFile *host() { return &slots_.host; }
  // Bytes in the file, -1 when not known.
  virtual int64_t size() const = 0;
  // The byte at offset, without moving the module's position: any byte of a
  // file whose bytes the library holds or reads itself, the bytes of the
  // last reads of a caller's stream; -1 for any other.
  virtual int ByteAt(int64_t /*offset*/) const { return -1; }
  virtual bool holdsBytes() const { return false; }
  // Reads any byte of the file, from a judgement made once the module is done.
  using ByteReader = std::function<int(int64_t offset)>;
  // Calls look with a reader of any byte of the file and its size: the
  // file's own bytes, or a caller's stream read again through its seek and
  // read.  False (look not called, or its reads failed) when the bytes
  // cannot be had again.
  virtual bool LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const;
  // What caused the break reported while the module stood at position.
  BreakSite ClassifyBreak(int32_t position) const;

  // How the file is named in messages: its path, "standard input", ...
  const std::string &name() const { return name_; }

  Status SetFaults(const wmh_file_faults &faults);
  const wmh_file_faults &faults() const { return faults_; }
  const wmh_file_counters &counters() const { return counters_; }
  void LogCalls(bool enable);
  const std::vector<wmh_file_call> &log() const { return log_; }
  // Position 0, counters, log and fault call numbers cleared.
  void Reset();

  // Failures of the file itself (not faults asked for), with the reason of
  // the first: a run that met one reports it.
  uint64_t realFailures() const { return realFailures_; }
  const std::string &failureReason() const { return failureReason_; }

  // The file's position as the module sees it through the slots.
  virtual int64_t position() const = 0;

  // Called once at destruction.
  void OnClose(std::function<void()> close) { onClose_ = std::move(close); }

 protected:
  explicit File(std::string name);
  // A read at the file's position of up to wanted bytes: false when it
  // failed, with the reason given to Fail.
  virtual bool DoRead(void *buffer, uint32_t wanted, uint32_t *placed) = 0;
  // whence WM_HOSTFILE_SEEK_SET or _END; false when it cannot be done.
  virtual bool DoSeek(int32_t whence, int64_t offset) = 0;
  virtual bool DoTell(int64_t *position) = 0;
  virtual void DoRewind() = 0;
  void Fail(std::string reason);

 private:
  struct Slots {
    HostFile host;  // first: the module's pointer is the address of Slots
    File *owner;
  };
  static File *Of(HostFile *f) { return reinterpret_cast<Slots *>(f)->owner; }
  static int32_t Read(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count);
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset);
  static int32_t Tell(HostFile *f, int32_t *position);
  static int32_t Query(HostFile *f, int32_t code, intptr_t zero);
  static int32_t Seek64(HostFile *f, int32_t whence, int64_t offset);
  static int32_t Tell64(HostFile *f, int64_t *position);
  int32_t SeekCall(int kind, int32_t whence, int64_t offset);
  int32_t TellCall(int kind, int64_t *position);
  // Inline: the module calls the slots for every refill of its buffer.
  void Record(int kind, int32_t result, int64_t a, int64_t b, int64_t at) {
    if (result != 0) ++counters_.failures;
    if (logging_) Log({kind, result, a, b, at});
  }
  void Log(const wmh_file_call &call);
  // The position before a call, which only the log keeps.
  int64_t PositionToLog() const { return logging_ ? position() : 0; }
  void ApplyPath();

  Slots slots_;
  std::string name_;
  wmh_file_faults faults_{};
  wmh_file_counters counters_{};
  uint64_t overstated_ = 0;  // toward faults_.overstate_limit
  int32_t queryAnswer_ = 0;
  bool logging_ = false;
  std::vector<wmh_file_call> log_;
  uint64_t realFailures_ = 0;
  std::string failureReason_;
  std::function<void()> onClose_;
};

// A file whose bytes the library holds (memory) or reads itself (a regular
// file's descriptor): it keeps its own position, can ignore seeks, and can
// answer ByteAt.
class OwnedFile : public File {
 public:
  int64_t size() const override { return size_; }
  bool holdsBytes() const override { return true; }
  int64_t position() const override { return position_; }
  void SetPosition(int64_t position) { position_ = readCursor_ = position; }

 protected:
  OwnedFile(std::string name, int64_t size) : File(std::move(name)), size_(size) {}
  // Copies up to n bytes from offset: the count, or -1 when reading failed.
  virtual int64_t ReadAt(void *buffer, uint32_t n, int64_t offset) = 0;

 private:
  bool DoRead(void *buffer, uint32_t wanted, uint32_t *placed) override;
  bool DoSeek(int32_t whence, int64_t offset) override;
  bool DoTell(int64_t *position) override;
  void DoRewind() override { position_ = readCursor_ = 0; }

  int64_t size_;
  int64_t position_ = 0;
  int64_t readCursor_ = 0;  // where reads come from while seeks are ignored
};

class MemoryFile : public OwnedFile {
 public:
  // Copies the bytes.
  static std::unique_ptr<MemoryFile> Copy(const void *bytes, size_t size, std::string name);
  static std::unique_ptr<MemoryFile> Own(std::vector<uint8_t> bytes, std::string name);
  // Borrows the bytes: they must outlive the file.
  static std::unique_ptr<MemoryFile> Borrow(const void *bytes, size_t size, std::string name);
  int ByteAt(int64_t offset) const override;
  const uint8_t *data() const { return data_; }

 private:
  MemoryFile(const uint8_t *data, size_t size, std::string name);
  int64_t ReadAt(void *buffer, uint32_t n, int64_t offset) override;
  std::vector<uint8_t> owned_;
  const uint8_t *data_;
};

class DescriptorFile : public OwnedFile {
 public:
  ~DescriptorFile() override;
  int ByteAt(int64_t offset) const override;

 private:
  friend Status OpenDescriptor(int fd, bool takeOwnership, std::string name,
                               std::unique_ptr<File> &file);
  DescriptorFile(int fd, bool owned, int64_t size, std::string name);
  int64_t ReadAt(void *buffer, uint32_t n, int64_t offset) override;
  // Up to n bytes from offset, fewer at the end of the file; -1 with errno
  // set when reading failed.
  int64_t ReadFully(void *buffer, size_t n, int64_t offset) const;
  bool Holds(int64_t offset, int64_t n) const;
  // Reads the block around offset: what ReadFully gave.
  int64_t LoadBlock(int64_t offset) const;

  // The module reads 2 KiB at a time unless told otherwise, and ByteAt
  // looks behind it again and again: both are served from a block of the
  // file read in one call.  Reads of a large buffer go straight to it.
  static constexpr size_t kBlockBytes = size_t{256} << 10;
  static constexpr uint32_t kDirectBytes = 32u << 10;
  int fd_;
  bool owned_;
  mutable std::vector<uint8_t> block_;
  mutable int64_t blockStart_ = 0;
  mutable size_t blockBytes_ = 0;
};

// A stream of the caller's, read through its callbacks.  It keeps the bytes
// of its last two reads, which hold what the module has just taken, and the
// last few bytes read in a row, so that breaks can be told apart without
// reading the stream behind the module.
class StreamFile : public File {
 public:
  StreamFile(const wmh_stream &stream, std::string name);
  ~StreamFile() override;
  int64_t size() const override { return -1; }
  int64_t position() const override { return position_; }
  int ByteAt(int64_t offset) const override;
  // Reads the stream again from its start, a block at a time, and seeks it
  // back where the module left it.
  bool LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const override;

 private:
  struct Block {
    int64_t start = -1;
    std::vector<uint8_t> bytes;
  };
  bool DoRead(void *buffer, uint32_t wanted, uint32_t *placed) override;
  bool DoSeek(int32_t whence, int64_t offset) override;
  bool DoTell(int64_t *position) override;
  void DoRewind() override;
  wmh_stream stream_;
  int64_t position_ = 0;  // -1 once a seek from the end left it unknown
  Block latest_, before_;
  // The last bytes read in a row, however short the reads: enough to see a
  // break byte behind a record's trailer.
  static constexpr size_t kRecentBytes = 8;
  Block recent_;
};

// Opens a regular file for reading without ever waiting: anything else (a
// directory, a FIFO, a device) is refused before it is opened.  The reason on
// failure names no file ("No such file or directory", "is a directory",
// "not a regular file: a FIFO").
Status OpenRegularFile(const std::string &path, int &fd);
// The whole of a file ("-": standard input).
Status ReadWholeFile(const std::string &path, std::string &bytes);

// "-" is standard input, read into memory; any other path must be a regular
// file.
Status OpenPath(const std::string &path, std::unique_ptr<File> &file);
// A regular file is read where it lies; anything else is read to its end now.
Status OpenDescriptor(int fd, bool takeOwnership, std::string name, std::unique_ptr<File> &file);
// A stream without seek is read to its end into memory.
Status OpenStream(const wmh_stream &stream, std::unique_ptr<File> &file);

// The log entry as "read(2048) -> 100 = 0" and the like.
std::string CallText(const wmh_file_call &call);

}  // namespace wmhost

#endif
