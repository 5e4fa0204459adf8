#include "output/display_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/test_util.h"

namespace velmor {
namespace {

// Expands repeat sequences (nothing else in these tests uses byte 25).
std::string unpacked(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x19' && i + 2 < bytes.size()) {
      out.append(static_cast<unsigned char>(bytes[i + 2]), bytes[i + 1]);
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

std::string packed(const std::string& line) {
  std::string out;
  pack_line(line, out);
  return out;
}

TEST(PackLineTest, Runs) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"\xC4\xC4\xC4\xC4\r\n", "\x19\xC4\x04\r\n"},
      {"\xC4\xC4\xC4", "\xC4\xC4\xC4"},
      {std::string(20, ' '), "\x19\x20\x14"},
      {"aab", "aab"},
      {"xx", "xx"},
      {"abbbbb", "a\x19" "b\x05"},
      {std::string(255, '-'), "\x19-\xFF"},
      // Longer runs are split into repeats of at most 255.
      {std::string(256, '-'), "\x19-\xFF-"},
      {std::string(259, '-'), "\x19-\xFF\x19-\x04"},
      {std::string(600, '-'), "\x19-\xFF\x19-\xFF\x19-\x5A"},
      {std::string(1, '\0') + std::string(4, '\0'), std::string("\x19\0\x05", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(packed(c.line), c.expected) << c.line.size();
}

TEST(PackLineTest, SequencesStayWhole) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      // Attribute 32 (green on black? no: black on green) followed by blanks.
      {"\x16\x01   " "    ", "\x16\x01 " "\x19 \x06"},
      // Attribute 16 travels as 16, 144 and is never split.
      {"\x16\x01\x10\x90\x90\x90\x90", "\x16\x01\x10\x90\x90\x90\x90"},
      // A repeat put into a text: its count never joins the bytes after it.
      {"\xDA\x19\xC4\x40\x40\x40\x40\x40\xBF", "\xDA\x19\xC4\x40\x19\x40\x04\xBF"},
      // Privilege codes: 16, letter, letter.
      {"\x10" "BSSSSS", "\x10" "BS" "\x19S\x04"},
      {"\x10" "LSSSSSS", "\x10" "LS" "\x19S\x05"},
      // Truncated sequences at the end of a line are passed on as they are.
      {"ab\x19", "ab\x19"},
      {"ab\x16\x01", "ab\x16\x01"},
  };
  for (const auto& c : cases) EXPECT_EQ(packed(c.line), c.expected);
}

// The packing rule in its plainest form, a byte at a time: a control
// sequence is copied whole, a run of four or more equal bytes (none of them
// starting a sequence) becomes repeats.
std::string packed_plainly(const std::string& line) {
  auto seq_at = [&](size_t i) -> size_t {
    size_t left = line.size() - i;
    auto at = [&](size_t k) { return static_cast<uint8_t>(line[k]); };
    if (at(i) == 22) {
      if (left < 2 || at(i + 1) != 1) return 0;
      if (left >= 3 && at(i + 2) == 16) return std::min<size_t>(left, 4);
      return std::min<size_t>(left, 3);
    }
    if (at(i) == 25 || at(i) == 16) return std::min<size_t>(left, 3);
    return 0;
  };
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (size_t seq = seq_at(i)) {
      out.append(line, i, seq);
      i += seq;
      continue;
    }
    size_t j = i + 1;
    while (j < line.size() && line[j] == line[i] && seq_at(j) == 0) ++j;
    for (size_t left = j - i; left > 0;) {
      size_t part = std::min<size_t>(left, 255);
      if (part >= 4) {
        out += '\x19';
        out += line[i];
        out += static_cast<char>(part);
      } else {
        out.append(part, line[i]);
      }
      left -= part;
    }
    i = j;
  }
  return out;
}

TEST(PackLineTest, AgreesWithTheRuleOnMadeUpLines) {
  // Few different bytes, so that runs, sequences and their near misses
  // meet often.
  const char alphabet[] = {'a', 'a', 'a', 'b', ' ', '\x16', '\x01', '\x10', '\x19', '\x90'};
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int trial = 0; trial < 20000; ++trial) {
    std::string line(next() % 40, ' ');
    for (char& c : line) c = alphabet[(next() >> 16) % sizeof alphabet];
    if (trial % 100 == 0) line += std::string(next() % 600, 'a');
    ASSERT_EQ(packed(line), packed_plainly(line)) << "trial " << trial;
  }
}

class DisplayWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    file_ = open_file(dir_.file("out.bbs"), OpenMode::kCreateWrite, Share::kDenyReadWrite);
    ASSERT_TRUE(file_);
    ASSERT_TRUE(disp_open(&*file_));
  }
  std::string close() {
    EXPECT_TRUE(disp_close());
    file_->close();
    return test::read_file(dir_.file("out.bbs"));
  }
  test::ScopedTempDir dir_;
  std::optional<File> file_;
};

TEST_F(DisplayWriterTest, ColoursOnlyWhenTheyChange) {
  disp_colour(3);
  disp_colour(3);
  disp_char('a');
  disp_colour(16);
  disp_colour(255);
  disp_colour(0);
  EXPECT_EQ(close(), std::string("\x16\x01\x03" "a" "\x16\x01\x10\x90" "\x16\x01\xFF" "\x16\x01\x00", 14));
}

TEST_F(DisplayWriterTest, FirstColour255WritesNothing) {
  disp_colour(255);
  disp_char('x');
  EXPECT_EQ(close(), "x");
}

TEST_F(DisplayWriterTest, TextFillAndPrintfLimits) {
  disp_text("1234567");
  disp_text("abcdefg", 3);
  disp_fill('-', 0);
  disp_fill('-', -5);
  disp_newline();
  disp_printf("%s", std::string(1500, 'z').c_str());
  std::string out = close();
  EXPECT_EQ(out.substr(0, 12), "1234567abc\r\n");
  // 1000 'z' packed as three repeats of 255 and one of 235.
  EXPECT_EQ(out.substr(12), "\x19z\xFF\x19z\xFF\x19z\xFF\x19z\xEB");
}

TEST_F(DisplayWriterTest, PendingLineIsPackedAtClose) {
  disp_text("ab");
  disp_text("cc");
  disp_newline();
  disp_text("dddd");
  disp_text("d");
  EXPECT_EQ(close(), "abcc\r\n\x19" "d\x05");
}

TEST_F(DisplayWriterTest, ReportsFarOver30000BytesAreWhole) {
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    disp_printf("Line %05d of a long report", i);
    disp_newline();
    char line[64];
    snprintf(line, sizeof line, "Line %05d of a long report\r\n", i);
    expected += line;
  }
  std::string out = close();
  EXPECT_GT(out.size(), 100000u);
  EXPECT_EQ(unpacked(out), expected);
}

TEST(DisplayWriterReplacingTest, UnchangedReportIsLeftAsItIs) {
  test::reset_process_state();
  test::ScopedTempDir dir;
  std::string path = dir.file("vl_01u1.bbs");
  auto inode = [&] {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
  };
  auto write_report = [&](const std::string& text) {
    auto file = open_file(path, OpenMode::kCreateKeep, Share::kDenyReadWrite);
    EXPECT_TRUE(file && disp_open(&*file));
    disp_text(text);
    EXPECT_TRUE(disp_close_replacing(path));
  };
  write_report("first");
  ino_t first = inode();
  write_report("first");
  EXPECT_EQ(inode(), first);  // not replaced
  EXPECT_EQ(test::read_file(path), "first");
  write_report("firs");  // shorter: replaced
  EXPECT_NE(inode(), first);
  EXPECT_EQ(test::read_file(path), "firs");
}

TEST(DisplayWriterOpenTest, NoFileNoReport) {
  EXPECT_FALSE(disp_open(nullptr));
  File closed;
  EXPECT_FALSE(disp_open(&closed));
}

}  // namespace
}  // namespace velmor
