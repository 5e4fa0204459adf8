#include "platform/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace velmor {
namespace {

// Every record, read as a loop of one read per record would read them.
std::vector<std::string> one_read_each(const std::string& path, size_t record_size) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  std::vector<std::string> records;
  std::string bytes(record_size, '\0');
  while (file->read(bytes.data(), record_size) == record_size) records.push_back(bytes);
  return records;
}

TEST(RecordReaderTest, GivesWhatOneReadPerRecordGives) {
  test::ScopedTempDir dir;
  std::string path = dir.file("velmor.dat");
  struct Case {
    size_t file_size, record_size, block_records;
  };
  const Case cases[] = {
      {0, 240, 256},          // empty
      {100, 240, 256},        // a partial record only
      {240, 240, 256},        // exactly one
      {240 * 3 + 17, 240, 1}, // a block per record, partial tail
      {240 * 4, 240, 2},      // ends on a block boundary
      {240 * 5 + 239, 240, 2},
      {240 * 1000, 240, 256},
  };
  for (const Case& c : cases) {
    std::string bytes(c.file_size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 240);
    test::write_file(path, bytes);
    std::vector<std::string> expected = one_read_each(path, c.record_size);

    auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
    ASSERT_TRUE(file);
    RecordReader reader(*file, c.record_size, c.block_records);
    std::vector<std::string> got;
    while (const uint8_t* r = reader.next())
      got.emplace_back(reinterpret_cast<const char*>(r), c.record_size);
    EXPECT_EQ(got, expected) << c.file_size << " bytes, blocks of " << c.block_records;
    EXPECT_EQ(reader.next(), nullptr);  // stays at the end
  }
}

}  // namespace
}  // namespace velmor
