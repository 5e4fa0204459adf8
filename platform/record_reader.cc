#include "platform/record_reader.h"

#include <algorithm>

namespace velmor {

RecordReader::RecordReader(File& file, size_t record_size, size_t block_records)
    : file_(file),
      record_size_(std::max<size_t>(record_size, 1)),
      block_size_(record_size_ * std::max<size_t>(block_records, 1)) {
  block_ = std::make_unique_for_overwrite<uint8_t[]>(block_size_);
}

const uint8_t* RecordReader::next() {
  if (end_ - pos_ < record_size_) {
    // The block holds whole records, and a read that comes up short ends
    // the file: nothing is carried over into the next block.
    if (at_end_) return nullptr;
    end_ = file_.read(block_.get(), block_size_);
    at_end_ = end_ < block_size_;
    pos_ = 0;
    if (end_ < record_size_) return nullptr;
  }
  const uint8_t* record = block_.get() + pos_;
  pos_ += record_size_;
  return record;
}

}  // namespace velmor
