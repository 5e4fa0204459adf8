#include "formats/user_record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace velmor {
namespace {

using test::ScopedTempDir;
using test::write_file;

// The block reader must hand out exactly what a seek and a read per record
// would: overlapping records, gaps, short last records over the record
// before; for classic (240-byte) and padded (468-byte) records.
TEST(UserRecordReader, GivesWhatASeekAndReadPerRecordGives) {
  ScopedTempDir dir;
  uint32_t state = 99;
  for (size_t record_size : {kMaxUserSize, kPaddedUserSize}) {
    for (uint64_t length : {20u, 100u, 180u, 239u, 240u, 241u, 468u, 1000u, 5100u}) {
      for (size_t size : {0u, 1u, 161u, 239u, 240u, 467u, 700u, 262144u + 77u}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        std::string path = dir.file("f.bbs");
        write_file(path, bytes);

        // The plain way: one buffer, zero at first, holding the first record;
        // a record cut short keeps what was there.
        std::vector<std::string> expected;
        std::string buffer(record_size, '\0');
        buffer.replace(0, std::min(size, record_size), bytes, 0, record_size);
        for (uint64_t off = length; off < size; off += length) {
          size_t n = std::min<size_t>(record_size, size - off);
          buffer.replace(0, n, bytes, off, n);
          expected.push_back(buffer);
        }

        auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
        ASSERT_TRUE(file);
        UserRecordReader reader(*file, record_size);
        size_t count = 0;
        reader.read_at(0, count);
        EXPECT_EQ(count, std::min(size, record_size));
        std::vector<std::string> got;
        for (uint64_t i = 1;; ++i) {
          const uint8_t* record = reader.read_at(i * length, count);
          if (!record) break;
          EXPECT_EQ(count, std::min<size_t>(record_size, size - i * length));
          got.emplace_back(reinterpret_cast<const char*>(record), record_size);
          ASSERT_LE(got.size(), expected.size());
        }
        EXPECT_EQ(got, expected) << "record " << record_size << ", length " << length
                                 << ", size " << size;
      }
    }
  }
}

}  // namespace
}  // namespace velmor
