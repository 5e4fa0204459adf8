// Reading a file of fixed-size records from its current position through
// one block, instead of one read per record: the callers lists hold
// thousands of 240-byte records, and each read is a system call.
#ifndef VELMOR_PLATFORM_RECORD_READER_H_
#define VELMOR_PLATFORM_RECORD_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace velmor {

class RecordReader {
 public:
  // Reads ahead `block_records` records at a time. The file's position
  // afterwards is wherever the reading stopped: seek before writing.
  RecordReader(File& file, size_t record_size, size_t block_records = 256);

  // The next whole record, valid until the next call; nullptr at the end of
  // the file (a partial record there is not given) or after a read error,
  // as a loop of reads of `record_size` bytes would stop.
  const uint8_t* next();

 private:
  File& file_;
  size_t record_size_;
  // Not cleared when made: a list of a few records should not pay for
  // clearing the whole block.
  std::unique_ptr<uint8_t[]> block_;
  size_t block_size_;
  size_t pos_ = 0;  // the next record's offset in block_
  size_t end_ = 0;  // bytes held in block_
  bool at_end_ = false;
};

}  // namespace velmor

#endif  // VELMOR_PLATFORM_RECORD_READER_H_
