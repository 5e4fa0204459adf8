/*
 * Checks the progress displays byte for byte and as a reader would see them. Helpers play a scan,
 * a task wait or an open wait; shown() captures what they write with the console set as a terminal
 * or not, and on_screen() replays those bytes as a terminal would. Exact bytes are compared where
 * the cursor movements matter, the replayed screen where only the leftovers of wider numbers do.
 */
#include "base/screen_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/screen.h"
#include "platform/console.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

// What `show` writes to standard output, held as a run holds it, with the
// console a terminal or not.
template <typename F>
std::string shown(bool terminal, F&& show) {
  test::ScopedTempDir dir;
  std::string path = dir.file("console.txt");
  {
    // The inner block ends the capture before the file is read back below.
    test::ConsoleToFile console(path);
    // With screen output off the show functions would write nothing to compare.
    screen_output = true;
    console_set_mode(Stream::kOut, {false, terminal});
    console_hold(true);
    show();
    console_hold(false);
  }
  test::reset_process_state();
  return test::read_file(path);
}

// The lines a terminal shows after the bytes, trailing blanks taken off.
std::string on_screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : bytes) {
    std::string& line = lines.back();
    if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      // A backspace only moves the cursor; the old character stays until something is written over
      // it, which is how leftovers come to light.
      if (column > 0) --column;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  std::string screen;
  for (auto& line : lines) {
    // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    // Each line gets a line end, also the empty one begun by a final "\n"; expected screens
    // therefore end in "\n\n".
    screen += line + "\n";
  }
  return screen;
}

// A file of `records` records as the scan reads it: the count every 32.
void scan_file(long records) {
  show_scan_begin("USER.BBS");
  long index = 1;
  // The last record is left to show_scan_end: 100 records show 32, 64 and 96, then end on 100.
  for (; index < records; ++index)
    if (index % 32 == 0) show_scan_count(index);
  show_scan_end(index);
}

// Eight columns: six for the number and two for "] ".
constexpr char kBack[] = "\b\b\b\b\b\b\b\b";

TEST(ScreenProgressTest, ScanCountOnATerminalTakesBackWhatItShowed) {
  // Up to six digits, the bytes of the classic progress line.
  EXPECT_EQ(shown(true, [] { scan_file(100); }),
            std::string("\r\xFE Reading users [USER.BBS] ... [     1] ") + kBack + "    32] " +
                kBack + "    64] " + kBack + "    96] " + kBack + "   100]\n");
  // 999968 and 1000000 are multiples of 32. The first seven-digit count still takes back eight
  // columns, the end after it nine.
  std::string wide = shown(true, [] { scan_file(1000001); });
  EXPECT_NE(wide.find(std::string(kBack) + "999968] " + kBack + "1000000] " + kBack +
                      "\b1000001]\n"),
            std::string::npos);
  for (long records : {1L, 100L, 2000001L}) {
    std::string bytes = shown(true, [&] { scan_file(records); });
    std::string number = std::to_string(records);
    EXPECT_EQ(on_screen(bytes), "\xFE Reading users [USER.BBS] ... [" +
                                    std::string(number.size() < 6 ? 6 - number.size() : 0, ' ') +
                                    number + "]\n\n")
        << records;
  }
}

TEST(ScreenProgressTest, ScanOffATerminalIsOneLineAFile) {
  EXPECT_EQ(shown(false, [] { scan_file(2000001); }),
            "\xFE Reading users [USER.BBS] ... 2000001 records\n");
  EXPECT_EQ(shown(false, [] { scan_file(1); }), "\xFE Reading users [USER.BBS] ... 1 record\n");
}

// The run lock's loop: a try for each count, none of them taking.
void task_wait(std::vector<int> counts) {
  for (int count : counts) {
    show_task_wait(count);
    show_task_wait_trying();
    show_task_wait_tried();
  }
  // Also makes the next wait show its words again off a terminal.
  show_task_wait_end();
}

// A waiting open on a report's line that times out after `counts`.
void open_wait(std::vector<int> counts, bool opened) {
  screen_text("\xFE Top Callers          ... ");
  show_open_wait_begin();
  for (int count : counts) {
    show_open_wait_count(count);
    show_open_wait_tried();
  }
  show_open_wait_end(opened);
  screen_text(opened ? "Ok.\n" : "Error.\n");
}

TEST(ScreenProgressTest, WaitsOnATerminalKeepTheClassicBytesAtAnyCount) {
  EXPECT_EQ(shown(true, [] { task_wait({2, 1}); }),
            "\r! Waiting for another task ( 2) -\b!\b \b"
            "\r! Waiting for another task ( 1) -\b!\b \b\n");
  // "(99) " is as wide as "(100)", so its blank covers the old bracket.
  EXPECT_EQ(on_screen(shown(true, [] { task_wait({100, 99}); })),
            "! Waiting for another task (99)\n\n");
  EXPECT_EQ(shown(true, [] { open_wait({2, 1}, false); }),
            "\xFE Top Callers          ... Waiting ( 2)\b\b\b\b( 1)\b\b\b\b"
            "\b\b\b\b\b\b\b\bTimeout     Error.\n");
  // The widest count sets the blanks: "Waiting (100)" takes 13 columns, "Timeout" and six blanks
  // fill them.
  EXPECT_EQ(on_screen(shown(true, [] { open_wait({100, 99}, false); })),
            "\xFE Top Callers          ... Timeout      Error.\n\n");
}

TEST(ScreenProgressTest, WaitsOffATerminalAreAFewWordsOnce) {
  EXPECT_EQ(shown(false, [] { task_wait({3, 2, 1}); }), "! Waiting for another task\n");
  // With no tries only the closing line end is left.
  EXPECT_EQ(shown(false, [] { task_wait({}); }), "\n");
  EXPECT_EQ(shown(false, [] { open_wait({3, 2, 1}, false); }),
            "\xFE Top Callers          ... Waiting ... Timeout Error.\n");
  EXPECT_EQ(shown(false, [] { open_wait({3, 2}, true); }),
            "\xFE Top Callers          ... Waiting ... Ok.\n");
}

}  // namespace
}  // namespace velmor
