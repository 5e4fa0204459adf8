// Letters A, T and Y through the built program: each caller list becomes
// its own display file, the same bytes the report writes in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_format.h"
#include "platform/file.h"
#include "reports/callers_report.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::write_file;

Settings report_settings() {
  Settings s;
  settings_reset_main(s, Stamp{});
  for (int k = 0; k < kColourCount; ++k) s.colours[static_cast<size_t>(k)] = 0x20 + k;
  set_text(s.bbsname, "Velmor");
  set_text(s.calllabel[0], "No");
  set_text(s.calllabel[1], "Name");
  set_text(s.calllabel[4], "Baud");
  set_text(s.local, "Local");
  // no:-3 name:20 baud:6 in pages of two callers
  s.calloptions[0] = 1;
  s.calloptions[1] = 2;
  s.calloptions[2] = 5;
  s.callwidth[0] = -3;
  s.callwidth[1] = 20;
  s.callwidth[4] = 6;
  s.callerlines = 2;
  // Nobody is left out or masked: every rule asks for a key no caller has.
  PrivRule never{kPrivNone, 1u << 31};
  s.callprivilhidden = s.callprivilmaskeda = s.callprivilnolista = never;
  s.callprivilmaskedb = s.callprivilnolistb = s.callprivilnewb = never;
  s.lastrun = Stamp{};  // no run yet: the maintenance finds no day to roll over
  return s;
}

std::string caller_list(const std::string& prefix, int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) {
    CallerRecord c;
    set_text(c.name, prefix + " " + std::to_string(n));
    c.calls = 3;
    c.priv = 2;
    c.baud = n == 1 ? 0 : 28800;
    uint8_t record[kMaxUserSize];
    encode_max_user(c, record);
    bytes.append(reinterpret_cast<const char*>(record), kMaxUserSize);
  }
  return bytes;
}

TEST(CallersReportProgramTest, LettersATYWriteTheThreeLists) {
  test::ScopedTempDir dir;
  std::filesystem::create_directory(dir.file("reports"));
  Settings s = report_settings();
  auto image = encode_settings_file(s);
  write_file(dir.file("velmor.cfg"), std::string(image.begin(), image.end()));
  // Newer than the program, so the run loads it instead of rebuilding.
  auto exe_time = file_mtime(test::program_path());
  ASSERT_TRUE(exe_time);
  test::set_mtime(dir.file("velmor.cfg"), *exe_time + 100);
  write_file(dir.file("lastcall.dat"), caller_list("Last", 3));
  write_file(dir.file("velmor.dat"), caller_list("Today", 2));
  write_file(dir.file("velmor2.dat"), caller_list("Yesterday", 1));

  test::RunResult run =
      test::run_program(dir.path(), {"YTA", "maint", "USER.BBS", "reports/", "/n1"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  // Always in the order A, T, Y, whatever the order of the letters.
  size_t a = run.out.find("Last Callers         ... Ok.");
  size_t t = run.out.find("Today's Callers      ... Ok.");
  size_t y = run.out.find("Yesterday's Callers  ... Ok.");
  ASSERT_NE(a, std::string::npos) << run.out;
  ASSERT_NE(t, std::string::npos) << run.out;
  ASSERT_NE(y, std::string::npos) << run.out;
  EXPECT_LT(a, t);
  EXPECT_LT(t, y);

  // The same reports written here from the same settings and lists.
  test::ScopedTempDir here;
  test::reset_process_state();
  settings() = s;
  struct Report {
    const char* list;
    int number;
    const char* file;
    const char* title;
    int pages;
  };
  const Report reports[] = {{"lastcall.dat", 20, "vl_lastc.bbs", "Last Callers", 2},
                            {"velmor.dat", 6, "vl_today.bbs", "Today's Callers", 1},
                            {"velmor2.dat", 19, "vl_yeday.bbs", "Yesterday's Callers", 1}};
  for (const Report& r : reports) {
    write_callers_report(here.path() + "/", dir.file(r.list), r.number);
    std::string written = read_file(dir.file(std::string("reports/") + r.file));
    EXPECT_EQ(written, read_file(here.file(r.file))) << r.file;
    EXPECT_NE(written.find(r.title), std::string::npos) << r.file;
    EXPECT_NE(written.find("Page  " + std::to_string(r.pages)), std::string::npos) << r.file;
    EXPECT_EQ(written.find("Page  " + std::to_string(r.pages + 1)), std::string::npos) << r.file;
    ASSERT_GT(written.size(), 7u) << r.file;
    EXPECT_EQ(written.substr(written.size() - 7), "\x16\x01\x50\x01\x16\x01\x51") << r.file;
  }
  test::reset_process_state();
}

}  // namespace
}  // namespace velmor
