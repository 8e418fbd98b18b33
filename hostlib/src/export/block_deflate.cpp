#include "export/block_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

// Threads only where the platform has them: a WebAssembly build without
// them compresses each block in turn, to the same bytes.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define WORDMARC_BLOCK_DEFLATE_THREADS 1
#else
#define WORDMARC_BLOCK_DEFLATE_THREADS 0
#endif

namespace wmhost {
namespace {

constexpr size_t kBlockBytes = 256u << 10;
constexpr size_t kWindowBytes = 32u << 10;
constexpr size_t kMaxThreads = 8;

}  // namespace

uint32_t CombineCrc(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  // z_off_t may be 32 bits.  Combining is linear, shifting a's CRC over b's
  // length and adding b's: the shift is done in steps of at most 1 GiB.
  constexpr uint64_t kStep = uint64_t{1} << 30;
  uLong crc = crcA;
  while (lengthB > kStep) {
    crc = crc32_combine(crc, 0, static_cast<z_off_t>(kStep));
    lengthB -= kStep;
  }
  return static_cast<uint32_t>(crc32_combine(crc, crcB, static_cast<z_off_t>(lengthB)));
}

struct BlockDeflater::Block {
  std::vector<unsigned char> dictionary;
  // The block's bytes: filled in place, with no zeroing first.
  std::unique_ptr<unsigned char[]> input{new unsigned char[kBlockBytes]};
  size_t inputSize = 0;
  std::vector<unsigned char> output;
  uint32_t crc = 0;
  bool last = false;
  bool ok = false;
  std::future<void> done;  // invalid when compressed in place

  void Compress(int level) {
    crc = static_cast<uint32_t>(crc32(0, input.get(), static_cast<uInt>(inputSize)));
    z_stream stream = {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (!dictionary.empty() && deflateSetDictionary(&stream, dictionary.data(),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK) {
      deflateEnd(&stream);
      return;
    }
    // A sync flush adds at most 5 bytes and a few more per stored block.
    output.resize(deflateBound(&stream, static_cast<uLong>(inputSize)) + 16);
    stream.next_in = input.get();
    stream.avail_in = static_cast<uInt>(inputSize);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    output.resize(output.size() - stream.avail_out);
    deflateEnd(&stream);
  }
};

BlockDeflater::BlockDeflater(int level, Output output)
    : level_(level), output_(std::move(output)), filling_(std::make_unique<Block>()) {
  threads_ = WORDMARC_BLOCK_DEFLATE_THREADS ? std::thread::hardware_concurrency() : 1;
  threads_ = std::clamp<size_t>(threads_, 1, kMaxThreads);
}

BlockDeflater::~BlockDeflater() {
  for (auto &block : inFlight_) {
    if (block->done.valid()) block->done.wait();
  }
}

bool BlockDeflater::Collect(Block &block) {
  if (block.done.valid()) block.done.get();
  if (!block.ok) return ok_ = false;
  crc_ = CombineCrc(crc_, block.crc, block.inputSize);
  size_ += block.inputSize;
  if (!output_(std::string_view(reinterpret_cast<const char *>(block.output.data()),
                                block.output.size()))) {
    return ok_ = false;
  }
  return true;
}

void BlockDeflater::Submit(bool last) {
  std::unique_ptr<Block> block = std::move(filling_);
  block->last = last;
  block->dictionary = window_;
  // The next block's dictionary: the last 32 KiB before it.  Every block
  // but the last is full, so its own end is all the window there is.
  const size_t keep = std::min(kWindowBytes, block->inputSize);
  const unsigned char *blockEnd = block->input.get() + block->inputSize;
  window_.assign(blockEnd - keep, blockEnd);
  Block *raw = block.get();
  const int level = level_;
#if WORDMARC_BLOCK_DEFLATE_THREADS
  if (threads_ > 1) {
    try {
      raw->done = std::async(std::launch::async, [raw, level] { raw->Compress(level); });
    } catch (const std::system_error &) {
      raw->Compress(level);  // no thread to be had: in place, to the same bytes
    }
  } else {
    raw->Compress(level);
  }
#else
  raw->Compress(level);
#endif
  inFlight_.push_back(std::move(block));
  filling_ = std::make_unique<Block>();
}

bool BlockDeflater::Write(std::string_view bytes) {
  if (!ok_ || finished_) return ok_ = false;
  while (!bytes.empty()) {
    const size_t room = kBlockBytes - filling_->inputSize;
    const size_t count = std::min(room, bytes.size());
    std::memcpy(filling_->input.get() + filling_->inputSize, bytes.data(), count);
    filling_->inputSize += count;
    bytes.remove_prefix(count);
    if (filling_->inputSize < kBlockBytes) break;
    Submit(false);
    while (inFlight_.size() >= threads_ ||
           (!inFlight_.empty() && !inFlight_.front()->done.valid())) {
      const bool collected = Collect(*inFlight_.front());
      inFlight_.pop_front();
      if (!collected) return false;
    }
  }
  return true;
}

bool BlockDeflater::CollectAll() {
  while (!inFlight_.empty()) {
    const bool collected = Collect(*inFlight_.front());
    inFlight_.pop_front();
    if (!collected) return false;
  }
  return true;
}

bool BlockDeflater::Finish(End end) {
  if (!ok_ || finished_) return ok_ = false;
  finished_ = true;
  // An open stream's empty last block would be an empty stored block, five
  // bytes of nothing.
  if (end == End::kStream || filling_->inputSize > 0) Submit(end == End::kStream);
  return CollectAll();
}

}  // namespace wmhost
