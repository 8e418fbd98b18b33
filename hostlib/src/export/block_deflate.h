// Raw deflate of a byte stream in independent blocks, compressed on several
// threads at once.  Each block of 256 KiB is deflated on its own, primed
// with the 32 KiB of input before it as its dictionary, and ends with a
// sync flush on a byte boundary, so the blocks' outputs stand one after
// another as a single deflate stream; the last block, made at Finish, ends
// it, or ends on a sync flush too when the stream is to go on with blocks
// made elsewhere (a zip entry spliced together from several deflaters).  The blocks' bounds depend
// on the byte count alone, so the output is the same whatever the number of threads or their
// timing.  Memory is bounded by the blocks in flight, one per thread and at most eight.
#ifndef WORDMARC_HOST_EXPORT_BLOCK_DEFLATE_H
#define WORDMARC_HOST_EXPORT_BLOCK_DEFLATE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace wmhost {

// The CRC-32 of a followed by b, from a's CRC, b's CRC and b's length:
// crc32_combine for a length of any size on every platform.
uint32_t CombineCrc(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

class BlockDeflater {
 public:
  // Takes the compressed bytes in order; returning false stops the stream.
  using Output = std::function<bool(std::string_view)>;

  BlockDeflater(int level, Output output);
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater &) = delete;
  BlockDeflater &operator=(const BlockDeflater &) = delete;

  // How Finish leaves the stream: ended by a final block, or open, its
  // last block on a byte boundary and not final (none when it would be
  // empty), so that other deflate blocks can follow it.
  enum class End { kStream, kOpen };

  bool Write(std::string_view bytes);
  // Compresses what is left as the stream's last block and hands out the
  // rest.  The deflater takes no more writes afterwards.
  bool Finish(End end = End::kStream);

  bool ok() const { return ok_; }
  // Of the bytes written so far: their CRC-32 (combined from the blocks'
  // once they are out) and their count.
  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }

 private:
  struct Block;
  void Submit(bool last);
  bool CollectAll();
  bool Collect(Block &block);

  int level_;
  Output output_;
  size_t threads_;
  std::unique_ptr<Block> filling_;
  std::vector<unsigned char> window_;  // the last 32 KiB of input before filling_
  std::deque<std::unique_ptr<Block>> inFlight_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  bool ok_ = true;
  bool finished_ = false;
};

}  // namespace wmhost

#endif
