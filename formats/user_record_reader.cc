#include "formats/user_record_reader.h"

#include <algorithm>
#include <cstring>

namespace velmor {
namespace {

// Large enough that a file of a million users takes a few hundred reads.
constexpr size_t kBlockSize = 256 * 1024;

// The whole file and a record beyond it (it may grow while it is read), but
// never less than a few records nor more than kBlockSize.
size_t block_size_for(const File& file) {
  int64_t size = file.size();
  size_t want = size >= 0 ? static_cast<size_t>(size) + kPaddedUserSize : kBlockSize;
  return std::clamp(want, 4 * kPaddedUserSize, kBlockSize);
}

}  // namespace

UserRecordReader::UserRecordReader(File& file, size_t record_size)
    : file_(file),
      record_size_(std::min(record_size, sizeof last_record_)),
      block_size_(block_size_for(file)),
      block_(std::make_unique_for_overwrite<uint8_t[]>(block_size_)) {}

void UserRecordReader::fill_from(uint64_t offset) {
  uint64_t end = block_start_ + block_len_;
  // Keep the record before too: a short record after it is laid over it.
  uint64_t keep_from = last_in_block_ && last_offset_ < offset ? last_offset_ : offset;
  if (keep_from >= block_start_ && offset < end) {
    // The file stands at the end of the block: keep its tail and read on.
    size_t keep = static_cast<size_t>(end - keep_from);
    std::memmove(block_.get(), block_.get() + (keep_from - block_start_), keep);
    block_start_ = keep_from;
    block_len_ = keep;
  } else {
    if (last_in_block_) {
      std::memcpy(last_record_, block_.get() + (last_offset_ - block_start_), record_size_);
      last_in_block_ = false;
    }
    block_start_ = offset;
    block_len_ = 0;
    if (!file_.seek(static_cast<int64_t>(offset))) {
      at_end_ = true;
      return;
    }
  }
  size_t want = block_size_ - block_len_;
  size_t got = file_.read(block_.get() + block_len_, want);
  block_len_ += got;
  at_end_ = got < want;
}

const uint8_t* UserRecordReader::read_beyond_block(uint64_t offset, size_t& count) {
  count = 0;
  uint64_t end = block_start_ + block_len_;
  if (offset < block_start_ || (offset + record_size_ > end && !at_end_)) {
    fill_from(offset);
    end = block_start_ + block_len_;
  }
  if (offset < block_start_ || offset >= end) return nullptr;
  const uint8_t* bytes = block_.get() + (offset - block_start_);
  if (end - offset >= record_size_) {
    count = record_size_;
    last_offset_ = offset;
    last_in_block_ = true;
    return bytes;
  }
  // Cut short by the end of the file: over the record before.
  if (last_in_block_) {
    std::memcpy(last_record_, block_.get() + (last_offset_ - block_start_), record_size_);
    last_in_block_ = false;
  }
  count = static_cast<size_t>(end - offset);
  std::memcpy(last_record_, bytes, count);
  return last_record_;
}

}  // namespace velmor
