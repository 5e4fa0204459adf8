// Reading the records of a user file through large blocks, as one seek
// and one read per record would give them: the user scan reads every record
// of a million users this way, the caller log's lookup the names it needs.
#ifndef VELMOR_FORMATS_USER_RECORD_READER_H_
#define VELMOR_FORMATS_USER_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/max_user.h"
#include "formats/user_forms.h"
#include "platform/file.h"

namespace velmor {

// Reads the records of one user file as `record_size` bytes (240, or 468 for
// padded records) from each record's start, stepping through the file in
// large blocks. Offsets must not go backwards. A record cut short by the end
// of the file keeps, after its own bytes, the bytes of the record read before
// it (zeros before the first).
class UserRecordReader {
 public:
  explicit UserRecordReader(File& file, size_t record_size = kMaxUserSize);
  // The `record_size` bytes of the record at `offset`, valid until the next
  // call, and in `count` how many came from the file; nullptr (count 0) at or
  // past the end of the file.
  const uint8_t* read_at(uint64_t offset, size_t& count) {
    // Nearly every record lies whole in the block: told here, inline, as a
    // scan asks for every one of a million users.
    if (offset >= block_start_ && offset - block_start_ + record_size_ <= block_len_) {
      count = record_size_;
      last_offset_ = offset;
      last_in_block_ = true;
      return block_.get() + (offset - block_start_);
    }
    return read_beyond_block(offset, count);
  }

 private:
  const uint8_t* read_beyond_block(uint64_t offset, size_t& count);
  void fill_from(uint64_t offset);

  File& file_;
  size_t record_size_;
  // As large as the file, up to a limit, and not cleared when made: a scan
  // of a small file should not pay for a large block.
  size_t block_size_;
  std::unique_ptr<uint8_t[]> block_;
  uint64_t block_start_ = 0;  // file offset of block_[0]
  size_t block_len_ = 0;
  bool at_end_ = false;  // the file has nothing after the block
  // The record before: whole inside the block at last_offset_, or, when it
  // was cut short (or there was none), in last_record_.
  uint64_t last_offset_ = 0;
  bool last_in_block_ = false;
  uint8_t last_record_[kPaddedUserSize] = {};  // room for the longest record
};

}  // namespace velmor

#endif  // VELMOR_FORMATS_USER_RECORD_READER_H_
