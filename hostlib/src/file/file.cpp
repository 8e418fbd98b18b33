/*
 * Backs the module's file slots with bytes from memory, a descriptor or a caller's stream. The
 * static slots find their File, count and log the call, apply the configured faults and leave the
 * real work to DoRead, DoSeek and DoTell. OwnedFile serves these from a known size and ReadAt;
 * StreamFile calls the caller's callbacks and keeps recent bytes so that ClassifyBreak can look
 * behind the position. The opening functions at the end choose the kind: regular files are read in
 * place, while other descriptors and streams that cannot seek are first read whole into memory.
 */
#include "file/file.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace wmhost {
namespace {

constexpr int32_t kAnswerNo = 1;  // query(24): "no 64-bit path"
constexpr int kParagraphByte = 13;
constexpr int kPageByte = 4;
constexpr int kTrailerBytes = 2;

static_assert(std::is_standard_layout_v<HostFile>);

// Reads fd to its end; false with errno set when a read failed.
template <typename Bytes>
bool ReadAll(int fd, Bytes &out) {
  // Bytes are added to what out already holds, and those read before a failure stay in it.
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A descriptor left non-blocking by its owner: wait for it as a
        // blocking read would.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        select(fd + 1, &ready, nullptr, nullptr, nullptr);
        continue;
      }
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
}

const char *NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "not a regular file: a FIFO";
  if (S_ISCHR(mode)) return "not a regular file: a character device";
  if (S_ISBLK(mode)) return "not a regular file: a block device";
  if (S_ISSOCK(mode)) return "not a regular file: a socket";
  return "not a regular file";
}

}  // namespace

// ---- File ---------------------------------------------------------------

File::File(std::string name) : name_(std::move(name)) {
  // Slots not assigned below stay null; ApplyPath then decides about the 64-bit pair.
  std::memset(&slots_.host, 0, sizeof slots_.host);
  slots_.owner = this;
  slots_.host.read = &Read;
  slots_.host.seek = &Seek;
  slots_.host.tell = &Tell;
  slots_.host.query = &Query;
  ApplyPath();
}

File::~File() {
  // This runs after the derived part is destroyed, so the callback must not reach back into the
  // file; OpenStream's closure holds copies of what it needs.
  if (onClose_) onClose_();
}

// Sets the 64-bit slots and the query answer together from faults_.path. Only the custom path can
// make them disagree, such as an answer of 0 with a null seek64.
void File::ApplyPath() {
  bool seek64 = true, tell64 = true;
  queryAnswer_ = 0;
  switch (faults_.path) {
    case WMH_PATH_32:
      queryAnswer_ = kAnswerNo;
      seek64 = tell64 = false;
      break;
    case WMH_PATH_CUSTOM:
      queryAnswer_ = faults_.query_answer;
      seek64 = faults_.offer_seek64 != 0;
      tell64 = faults_.offer_tell64 != 0;
      break;
    default: break;  // as made, and WMH_PATH_64: the 64-bit pair
  }
  slots_.host.seek64 = seek64 ? &Seek64 : nullptr;
  slots_.host.tell64 = tell64 ? &Tell64 : nullptr;
}

Status File::SetFaults(const wmh_file_faults &faults) {
  // The checks come before the assignment, so a refused set leaves the earlier faults in force.
  if (faults.path < WMH_PATH_AS_MADE || faults.path > WMH_PATH_CUSTOM) {
    return {WMH_ERR_ARGUMENT, "unknown positioning path " + std::to_string(faults.path)};
  }
  if (faults.ignore_positions != 0 && !holdsBytes()) {
    return {WMH_ERR_ARGUMENT, "a caller's stream cannot ignore positions"};
  }
  // The shift by one keeps 0 free for none: 1 poisons with byte 0, and 256 with byte 255.
  if (faults.poison_byte < 0 || faults.poison_byte > 256) {
    return {WMH_ERR_ARGUMENT, "poison_byte is 0 (none) or a byte value plus 1"};
  }
  faults_ = faults;
  ApplyPath();
  return Status::Ok();
}

void File::Log(const wmh_file_call &call) { log_.push_back(call); }

void File::LogCalls(bool enable) {
  logging_ = enable;
  // Switching the log off keeps its entries for reading.
  if (enable) log_.clear();
}

void File::Reset() {
  // Clearing the counters also restarts the call numbers the faults are matched against, so a
  // fault set for read 3 strikes again. The faults themselves stay set.
  counters_ = {};
  overstated_ = 0;
  log_.clear();
  DoRewind();
}

void File::Fail(std::string reason) {
  // Later failures are counted, but the reason kept is that of the first.
  if (realFailures_++ == 0) failureReason_ = std::move(reason);
}

BreakSite File::ClassifyBreak(int32_t position) const {
  // The break byte is the last the module took: right behind the position,
  // where the break lies inside its record, or behind the trailer it
  // dropped with it when it ended the record.
  const int behind = ByteAt(int64_t{position} - 1);
  // ByteAt answers -1 outside the bytes it can reach, as at position 0, where there is nothing
  // behind.
  if (behind < 0) return {WMH_BREAK_UNKNOWN, true};
  if (behind == kPageByte) return {WMH_BREAK_PAGE, false};
  if (behind == kParagraphByte) return {WMH_BREAK_PARAGRAPH, false};
  // With position 100 the byte at 99 was looked at first; if the trailer fills 98 and 99, the
  // break byte is at 97.
  const int beforeTrailer = ByteAt(int64_t{position} - 1 - kTrailerBytes);
  if (beforeTrailer < 0) return {WMH_BREAK_UNKNOWN, true};  // not among the bytes kept
  if (beforeTrailer == kPageByte) return {WMH_BREAK_PAGE, true};
  // Whatever else stands there counts as a paragraph break, not just byte 13.
  return {WMH_BREAK_PARAGRAPH, true};
}

int32_t File::Read(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count) {
  File *self = Of(f);
  wmh_file_counters &c = self->counters_;
  const wmh_file_faults &faults = self->faults_;
  const int64_t at = self->PositionToLog();
  // Calls are numbered from 1, so a fault whose call number is 0 does not strike.
  const uint64_t call = ++c.reads;
  c.bytes_requested += wanted;
  if (call == 1) {
    c.first_read_size = wanted;
  } else if (wanted != c.first_read_size) {
    ++c.reads_of_other_sizes;
  }
  // Such a call still took a number above, but nothing is written through either pointer.
  if (buffer == nullptr || count == nullptr) {
    ++c.bad_arguments;
    self->Record(WMH_FILE_READ, -1, wanted, 0, at);
    return -1;
  }
  // The module always asks for its whole buffer: filling all of it once
  // shows a buffer smaller than asked for at once under a memory checker.
  if (call == 1 && faults.poison_byte != 0) std::memset(buffer, faults.poison_byte - 1, wanted);
  const bool failing = faults.fail_read_call != 0 &&
                       (call == faults.fail_read_call ||
                        (faults.fail_reads_from_then_on && call > faults.fail_read_call));
  // An injected failure comes before DoRead, so the position does not move, yet the count is
  // stored to show what the module makes of it.
  if (failing) {
    *count = faults.failed_read_count;
    self->Record(WMH_FILE_READ, -1, wanted, 0, at);
    return -1;
  }
  // A cap of 100 turns a request for 2048 into a short read of at most 100 bytes that still
  // succeeds.
  const uint32_t n = faults.max_read_bytes != 0 ? std::min(wanted, faults.max_read_bytes) : wanted;
  uint32_t placed = 0;
  if (!self->DoRead(buffer, n, &placed)) {
    *count = faults.failed_read_count;
    self->Record(WMH_FILE_READ, -1, wanted, 0, at);
    return -1;
  }
  c.bytes_placed += placed;
  uint32_t reported = placed;
  const bool withinLimit =
      faults.overstate_limit == 0 || self->overstated_ < faults.overstate_limit;
  // The limit is compared before this read is charged, so the overstatement that crosses it still
  // goes through; later ones do not.
  if (withinLimit &&
      (call == faults.overstate_read_call || (faults.overstate_every_read && placed != 0))) {
    reported += faults.overstate_by;
    // Only the part that fits the buffer is charged: with 2048 wanted, 2000 placed and an
    // overstatement of 100, the module hears 2100 and overstated_ grows by 48.
    self->overstated_ += std::min<uint64_t>(faults.overstate_by, wanted - placed);
  }
  *count = reported;
  // The log gets the bytes really placed, not the overstated count.
  self->Record(WMH_FILE_READ, 0, wanted, placed, at);
  return 0;
}

int32_t File::SeekCall(int kind, int32_t whence, int64_t offset) {
  const int64_t at = PositionToLog();
  const uint64_t call = ++counters_.seeks;
  if (kind == WMH_FILE_SEEK64) ++counters_.seeks64;
  int32_t result = 0;
  // An injected failure skips DoSeek, so the file stays where it was.
  if (call == faults_.fail_seek_call) {
    result = -1;
  } else if (whence != WM_HOSTFILE_SEEK_SET && whence != WM_HOSTFILE_SEEK_END) {
    result = -1;  // no other whence exists
  } else if (!DoSeek(whence, offset)) {
    result = -1;
  }
  Record(kind, result, whence, offset, at);
  return result;
}

int32_t File::TellCall(int kind, int64_t *position) {
  const int64_t at = PositionToLog();
  const uint64_t call = ++counters_.tells;
  if (kind == WMH_FILE_TELL64) ++counters_.tells64;
  int64_t p = 0;
  // The position goes into a local first, so that a failing call leaves the caller's variable
  // alone.
  if (call == faults_.fail_tell_call || !DoTell(&p)) {
    Record(kind, -1, 0, -1, at);
    return -1;  // and stores nothing
  }
  *position = p + faults_.tell_skew;
  // Logs the position as the module was told it, skew included; the file's own position is not
  // shifted.
  Record(kind, 0, 0, *position, at);
  return 0;
}

int32_t File::Seek(HostFile *f, int32_t whence, int32_t offset) {
  return Of(f)->SeekCall(WMH_FILE_SEEK, whence, offset);
}

int32_t File::Seek64(HostFile *f, int32_t whence, int64_t offset) {
  return Of(f)->SeekCall(WMH_FILE_SEEK64, whence, offset);
}

int32_t File::Tell(HostFile *f, int32_t *position) {
  File *self = Of(f);
  if (position == nullptr) {
    // TellCall is skipped for a null pointer, so the call is counted here; it uses up a number
    // that fail_tell_call might name.
    ++self->counters_.tells;
    ++self->counters_.bad_arguments;
    self->Record(WMH_FILE_TELL, -1, 0, -1, self->position());
    return -1;
  }
  int64_t p = 0;
  const int32_t result = self->TellCall(WMH_FILE_TELL, &p);
  if (result == 0) *position = static_cast<int32_t>(p);
  return result;
}

int32_t File::Tell64(HostFile *f, int64_t *position) {
  File *self = Of(f);
  if (position == nullptr) {
    ++self->counters_.tells;
    ++self->counters_.tells64;
    ++self->counters_.bad_arguments;
    self->Record(WMH_FILE_TELL64, -1, 0, -1, self->position());
    return -1;
  }
  return self->TellCall(WMH_FILE_TELL64, position);
}

int32_t File::Query(HostFile *f, int32_t code, intptr_t zero) {
  File *self = Of(f);
  ++self->counters_.queries;
  if (zero != 0) ++self->counters_.bad_arguments;
  // Codes other than the 64-bit question get a no, and a third argument that is not zero is
  // counted but still answered.
  const int32_t answer = code == WM_HOSTFILE_QUERY_64BIT ? self->queryAnswer_ : kAnswerNo;
  // An answer is not a failure, whatever it says.
  if (self->logging_) self->Log({WMH_FILE_QUERY, answer, code, 0, self->position()});
  return answer;
}

// The meaning of a and b depends on the kind: a read has the size wanted and the bytes placed, a
// seek its whence and offset, a tell the position in b, and a query its code in a.
std::string CallText(const wmh_file_call &call) {
  const std::string a = std::to_string(call.a), b = std::to_string(call.b);
  const std::string result = " = " + std::to_string(call.result);
  switch (call.kind) {
    case WMH_FILE_READ: return "read(" + a + ") -> " + b + result;
    case WMH_FILE_SEEK: return "seek(" + a + ", " + b + ")" + result;
    case WMH_FILE_SEEK64: return "seek64(" + a + ", " + b + ")" + result;
    case WMH_FILE_TELL: return "tell -> " + b + result;
    case WMH_FILE_TELL64: return "tell64 -> " + b;
    case WMH_FILE_QUERY: return "query(" + a + ")" + result;
  }
  return "?";
}

// ---- OwnedFile -------------------------------------------------------------

bool OwnedFile::DoRead(void *buffer, uint32_t wanted, uint32_t *placed) {
  // With ignore_positions, reads run on in a row through readCursor_, while position_, which
  // DoTell reports, is moved by neither reads nor seeks.
  int64_t &from = faults().ignore_positions ? readCursor_ : position_;
  // At position 90 of 100 bytes, a request for 2048 is cut to 10. A position past the end, which
  // DoSeek allows, leaves 0, and the read succeeds with nothing placed.
  const int64_t left = std::max<int64_t>(0, size_ - from);
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(wanted, left));
  // ReadAt is not called for 0 bytes, so it need not cope with an offset past the end.
  const int64_t got = n == 0 ? 0 : ReadAt(buffer, n, from);
  if (got < 0) return false;
  from += got;
  *placed = static_cast<uint32_t>(got);
  return true;
}

bool OwnedFile::DoSeek(int32_t whence, int64_t offset) {
  // An offset of -10 from the end of 100 bytes gives 90. A target before the start is refused even
  // when positions are ignored.
  const int64_t target = whence == WM_HOSTFILE_SEEK_END ? size_ + offset : offset;
  if (target < 0) return false;
  if (!faults().ignore_positions) position_ = target;
  return true;
}

bool OwnedFile::DoTell(int64_t *position) {
  *position = position_;
  return true;
}

// ---- MemoryFile --------------------------------------------------------------

MemoryFile::MemoryFile(const uint8_t *data, size_t size, std::string name)
    : OwnedFile(std::move(name), static_cast<int64_t>(size)), data_(data) {}

std::unique_ptr<MemoryFile> MemoryFile::Own(std::vector<uint8_t> bytes, std::string name) {
  // The size has to be taken before the bytes are moved away, and data_ set after the move, when
  // it can point into the file's own vector.
  std::unique_ptr<MemoryFile> file(new MemoryFile(nullptr, bytes.size(), std::move(name)));
  file->owned_ = std::move(bytes);
  file->data_ = file->owned_.data();
  return file;
}

std::unique_ptr<MemoryFile> MemoryFile::Copy(const void *bytes, size_t size, std::string name) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  return Own(std::vector<uint8_t>(p, p + size), std::move(name));
}

// No copy is made: the bytes must stay in place and unchanged for as long as the file is used.
std::unique_ptr<MemoryFile> MemoryFile::Borrow(const void *bytes, size_t size, std::string name) {
  return std::unique_ptr<MemoryFile>(
      new MemoryFile(static_cast<const uint8_t *>(bytes), size, std::move(name)));
}

int MemoryFile::ByteAt(int64_t offset) const {
  return offset < 0 || offset >= size() ? -1 : data_[offset];
}

int64_t MemoryFile::ReadAt(void *buffer, uint32_t n, int64_t offset) {
  // Unchecked here, because DoRead has already cut n to what lies between offset and the end.
  std::memcpy(buffer, data_ + offset, n);
  return n;
}

// ---- DescriptorFile ------------------------------------------------------------

DescriptorFile::DescriptorFile(int fd, bool owned, int64_t size, std::string name)
    : OwnedFile(std::move(name), size), fd_(fd), owned_(owned) {}

DescriptorFile::~DescriptorFile() {
  if (owned_) close(fd_);
}

// pread leaves the descriptor's own offset alone, so the owner of a borrowed descriptor does not
// see it move. Short reads are continued until n bytes are in or the file ends.
int64_t DescriptorFile::ReadFully(void *buffer, size_t n, int64_t offset) const {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd_, static_cast<uint8_t *>(buffer) + done, n - done,
                              offset + static_cast<int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;  // the file shrank under us: what was read stands
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool DescriptorFile::Holds(int64_t offset, int64_t n) const {
  // The end is exclusive: a block of 500 bytes from 1000 holds 100 bytes at 1400 but not at 1401.
  return offset >= blockStart_ && offset + n <= blockStart_ + static_cast<int64_t>(blockBytes_);
}

int64_t DescriptorFile::LoadBlock(int64_t offset) const {
  // The readers go forward through the file, each looking a few bytes back
  // (the breaks behind the module, the check of a converted document's
  // records).
  constexpr int64_t kBehind = 256;
  block_.resize(kBlockBytes);
  // For offset 1000 the block starts at 744, and for offset 100 at 0.
  blockStart_ = std::max<int64_t>(0, offset - kBehind);
  const int64_t got = ReadFully(block_.data(), block_.size(), blockStart_);
  // Bytes a growing file has gained since it was opened are none of its own.
  const int64_t held = std::max<int64_t>(got, 0);
  // If the file had 1000 bytes when opened and the block starts at 744, at most 256 count, however
  // many were read. After a failed read none do, so stale bytes are not served.
  blockBytes_ = static_cast<size_t>(std::clamp<int64_t>(size() - blockStart_, 0, held));
  return got;
}

int64_t DescriptorFile::ReadAt(void *buffer, uint32_t n, int64_t offset) {
  int64_t got = 0;
  if (n >= kDirectBytes) {
    got = ReadFully(buffer, n, offset);
  } else {
    if (!Holds(offset, n)) got = LoadBlock(offset);
    if (got >= 0) {
      // The block can still end short of the request when the file has shrunk; then fewer bytes
      // are returned, down to 0.
      const int64_t end = std::min(offset + n, blockStart_ + static_cast<int64_t>(blockBytes_));
      got = std::max<int64_t>(0, end - offset);
      if (got > 0) {
        std::memcpy(buffer, block_.data() + (offset - blockStart_), static_cast<size_t>(got));
      }
    }
  }
  if (got < 0) Fail(std::strerror(errno));
  return got;
}

int DescriptorFile::ByteAt(int64_t offset) const {
  // Mostly in the block: one comparison, before and past it alike.
  const uint64_t inBlock = static_cast<uint64_t>(offset - blockStart_);
  // An offset just before the block, 743 with a start of 744, wraps to the largest 64-bit value
  // and fails the comparison like one past the end.
  if (inBlock < blockBytes_) return block_[inBlock];
  if (offset < 0 || offset >= size()) return -1;
  // A failed load here answers -1 without going through Fail, so it is not counted as a failure of
  // the file.
  if (LoadBlock(offset) < 0 || !Holds(offset, 1)) return -1;
  return block_[static_cast<size_t>(offset - blockStart_)];
}

bool File::LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const {
  // Without bytes to look at, look is not called at all.
  if (!holdsBytes()) return false;
  look([this](int64_t offset) { return ByteAt(offset); }, size());
  return true;
}

// ---- StreamFile -------------------------------------------------------------------

StreamFile::StreamFile(const wmh_stream &stream, std::string name)
    : File(std::move(name)), stream_(stream) {}

StreamFile::~StreamFile() = default;

bool StreamFile::DoRead(void *buffer, uint32_t wanted, uint32_t *placed) {
  const int64_t got = stream_.read(stream_.context, buffer, wanted);
  // Checked before the count is used, since it decides how many bytes are copied out of the buffer
  // below.
  if (got < 0 || got > wanted) {
    Fail(got < 0 ? "the stream's read failed" : "the stream's read placed more than asked for");
    return false;
  }
  // The last two reads are kept as separate blocks. A read of 0 bytes takes its turn as well,
  // leaving the last data in before_.
  std::swap(before_, latest_);
  latest_.start = position_;
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  latest_.bytes.assign(bytes, bytes + got);
  // recent_ joins reads that follow each other: from 0 with 2048 bytes, a read at 2048 is
  // appended, while one at 4096 or at an unknown position starts it again.
  if (position_ < 0 || recent_.start < 0 ||
      recent_.start + static_cast<int64_t>(recent_.bytes.size()) != position_) {
    recent_.start = position_;  // not in a row with the bytes before: start again
    recent_.bytes.clear();
  }
  recent_.bytes.insert(recent_.bytes.end(), bytes, bytes + got);
  if (recent_.bytes.size() > kRecentBytes) {
    const size_t drop = recent_.bytes.size() - kRecentBytes;
    recent_.bytes.erase(recent_.bytes.begin(),
                        recent_.bytes.begin() + static_cast<ptrdiff_t>(drop));
    // The start moves by as many bytes as were dropped, so each byte left keeps its file offset.
    recent_.start += static_cast<int64_t>(drop);
  }
  // A negative position means unknown, and adding to it would make it look like a real one.
  if (position_ >= 0) position_ += got;
  *placed = static_cast<uint32_t>(got);
  return true;
}

bool StreamFile::DoSeek(int32_t whence, int64_t offset) {
  if (stream_.seek(stream_.context, offset, whence) != 0) return false;
  position_ = whence == WM_HOSTFILE_SEEK_SET ? offset : -1;
  // After a seek from the end, the place is known only if the stream can tell it; otherwise it
  // stays -1, and ByteAt passes over the blocks read from there.
  if (position_ < 0 && stream_.tell != nullptr) position_ = stream_.tell(stream_.context);
  return true;
}

bool StreamFile::DoTell(int64_t *position) {
  // Without a tell callback the answer comes from the position counted here, and the call fails
  // while that is unknown.
  const int64_t p = stream_.tell != nullptr ? stream_.tell(stream_.context) : position_;
  if (p < 0) return false;
  *position = p;
  return true;
}

int StreamFile::ByteAt(int64_t offset) const {
  // The newest read comes first, so where blocks overlap its bytes win.
  for (const Block *b : {&latest_, &before_, &recent_}) {
    if (b->start >= 0 && offset >= b->start &&
        offset < b->start + static_cast<int64_t>(b->bytes.size())) {
      return b->bytes[static_cast<size_t>(offset - b->start)];
    }
  }
  return -1;
}

bool StreamFile::LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const {
  const wmh_stream &s = stream_;
  constexpr int64_t kLookBackBlock = int64_t{64} << 10;
  Block block;
  int64_t size = -1;
  if (s.tell != nullptr) {
    // This really moves the caller's stream, which is why the known position is restored at the
    // end.
    if (s.seek(s.context, 0, WM_HOSTFILE_SEEK_END) == 0) size = s.tell(s.context);
  } else if (s.seek(s.context, 0, WM_HOSTFILE_SEEK_SET) == 0) {
    // Without tell the size is counted by reading to the end.
    block.bytes.resize(kLookBackBlock);
    size = 0;
    for (int64_t got; (got = s.read(s.context, block.bytes.data(), block.bytes.size())) != 0;) {
      if (got < 0 || got > kLookBackBlock) return false;
      size += got;
    }
  }
  if (size < 0) return false;
  bool failed = false;
  const ByteReader byteAt = [&](int64_t offset) -> int {
    // One failure makes later lookups answer -1 too, without calling the stream again.
    if (offset < 0 || offset >= size || failed) return -1;
    if (block.start < 0 || offset < block.start ||
        offset >= block.start + static_cast<int64_t>(block.bytes.size())) {
      // Blocks start at multiples of 64 KiB: offset 70000 loads from 65536, and with a size of
      // 100000 the block has 34464 bytes.
      block.start = offset - offset % kLookBackBlock;
      block.bytes.resize(static_cast<size_t>(std::min(kLookBackBlock, size - block.start)));
      size_t filled = 0;
      failed = s.seek(s.context, block.start, WM_HOSTFILE_SEEK_SET) != 0;
      while (!failed && filled < block.bytes.size()) {
        const int64_t got =
            s.read(s.context, block.bytes.data() + filled, block.bytes.size() - filled);
        // The size is known, so an end of data before the block is full is a failure too.
        failed = got <= 0 || static_cast<size_t>(got) > block.bytes.size() - filled;
        if (!failed) filled += static_cast<size_t>(got);
      }
      if (failed) return -1;
    }
    return block.bytes[static_cast<size_t>(offset - block.start)];
  };
  look(byteAt, size);
  if (position_ >= 0) s.seek(s.context, position_, WM_HOSTFILE_SEEK_SET);
  // False here means look ran but met bytes it could not get, so what it found may be incomplete.
  return !failed;
}

void StreamFile::DoRewind() {
  // If the stream refuses, position_ keeps its old value, which still says where the stream
  // stands.
  if (stream_.seek(stream_.context, 0, WM_HOSTFILE_SEEK_SET) == 0) position_ = 0;
}

// ---- Opening --------------------------------------------------------------------------

Status OpenDescriptor(int fd, bool takeOwnership, std::string name, std::unique_ptr<File> &file) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // Copied before close, which may change errno.
    const std::string reason = std::strerror(errno);
    if (takeOwnership) close(fd);
    return {WMH_ERR_FILE, reason};
  }
  if (S_ISDIR(info.st_mode)) {
    if (takeOwnership) close(fd);
    return {WMH_ERR_FILE, NotRegular(info.st_mode)};
  }
  if (S_ISREG(info.st_mode)) {
    // From here the DescriptorFile closes the descriptor if it was handed over. The size is fixed
    // now, and later growth is not read.
    file.reset(new DescriptorFile(fd, takeOwnership, info.st_size, std::move(name)));
    return Status::Ok();
  }
  std::vector<uint8_t> bytes;
  const bool read = ReadAll(fd, bytes);
  const std::string reason = read ? "" : std::strerror(errno);
  // The bytes are in memory, so an owned descriptor is no longer needed, whether or not the read
  // succeeded.
  if (takeOwnership) close(fd);
  if (!read) return {WMH_ERR_FILE, reason};
  file = MemoryFile::Own(std::move(bytes), std::move(name));
  return Status::Ok();
}

Status OpenRegularFile(const std::string &path, int &fd) {
  fd = -1;
  // Looked at before it is opened: opening a FIFO or a device can wait for
  // ever, or do something to the device.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {WMH_ERR_FILE, std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return {WMH_ERR_FILE, NotRegular(info.st_mode)};
  // Non-blocking, should it have been swapped for a FIFO in between.
  const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return {WMH_ERR_FILE, std::strerror(errno)};
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    return {WMH_ERR_FILE, NotRegular(info.st_mode)};
  }
  // The flag served only the open; reads from here on wait as usual.
  fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  fd = opened;
  return Status::Ok();
}

Status ReadWholeFile(const std::string &path, std::string &bytes) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    const Status opened = OpenRegularFile(path, fd);
    if (!opened.ok()) return opened;
  }
  const bool read = ReadAll(fd, bytes);
  const std::string reason = read ? "" : std::strerror(errno);
  // Standard input is left open for the rest of the process.
  if (fd != STDIN_FILENO) close(fd);
  return read ? Status::Ok() : Status{WMH_ERR_FILE, reason};
}

Status OpenPath(const std::string &path, std::unique_ptr<File> &file) {
  if (path == "-") {
    std::vector<uint8_t> bytes;
    if (!ReadAll(STDIN_FILENO, bytes)) {
      return {WMH_ERR_FILE, std::string("cannot read standard input: ") + std::strerror(errno)};
    }
    file = MemoryFile::Own(std::move(bytes), "standard input");
    return Status::Ok();
  }
  int fd = -1;
  const Status opened = OpenRegularFile(path, fd);
  if (!opened.ok()) return opened;
  // Ownership passes on with the call: OpenDescriptor closes fd if it fails, so it must not be
  // closed here again.
  return OpenDescriptor(fd, true, path, file);
}

Status OpenStream(const wmh_stream &stream, std::unique_ptr<File> &file) {
  if (stream.read == nullptr) return {WMH_ERR_ARGUMENT, "a stream needs a read callback"};
  if (stream.seek != nullptr) {
    file = std::make_unique<StreamFile>(stream, "stream");
  } else {
    // The module rewinds after its open: a stream that cannot move is read whole.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
      const int64_t got = stream.read(stream.context, chunk, sizeof chunk);
      if (got < 0 || got > static_cast<int64_t>(sizeof chunk)) {
        // No File exists yet to run the close callback, so it is called here.
        if (stream.close != nullptr) stream.close(stream.context);
        return {WMH_ERR_FILE, "the stream's read failed"};
      }
      if (got == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    file = MemoryFile::Own(std::move(bytes), "stream");
  }
  if (stream.close != nullptr) {
    // Registered for a stream read whole as well, so its close callback too waits until the File
    // is destroyed.
    file->OnClose([close = stream.close, context = stream.context] { close(context); });
  }
  return Status::Ok();
}

}  // namespace wmhost
