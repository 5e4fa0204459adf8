/*
 * Compares the bytes of callers reports and of single caller rows with expected bytes built beside
 * each test. Callers are made in memory, then either encoded as a list file for
 * write_callers_report or handed to write_caller_row together with a decision taken from the
 * settings. The Expected builder repeats the frame, the colour changes and the line packing, and
 * in most tests the two byte strings must be equal. Settings are shared by the whole process, so
 * both fixtures reset them before and after a test, and columns and flags have to be set before
 * anything is written.
 */
#include "reports/callers_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "output/display_writer.h"
#include "platform/file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::ScopedTempDir;

// Every colour of the table gets its own attribute, so that the bytes show
// which colour was set.
uint8_t A(int key) { return static_cast<uint8_t>(0x20 + key); }

// Keys that switch on one rule each; the callers carry none by default.
constexpr uint32_t kKeyNoList = 1u << 31;
constexpr uint32_t kKeyMasked = 1u << 30;
constexpr uint32_t kKeyNew = 1u << 29;

// n must not be negative: the cast would turn -1 into the largest size_t and the string
// constructor would throw. Callers that subtract a text's length rely on the text fitting its
// cell.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A callers report as a display file should hold it, built line by line
// with colours set only when they change and each line packed as the
// writer packs it.
class Expected {
 public:
  // The width counts the cells alone; borders, shadow and margin come on top. Widths 50, 23 and 18
  // go with margins 12, 26 and 28 in these tests, each equal to (75 - width) / 2 rounded down.
  Expected(int width, int margin) : width_(width), margin_(margin) {}

  // Adds the bytes without looking at them, so a colour change has to go through colour();
  // otherwise current_ no longer tells which colour is in force.
  Expected& raw(std::string_view bytes) {
    line_ += bytes;
    return *this;
  }
  // The colour stays in force across line ends, because end_line leaves current_ alone. A row that
  // follows a shadow therefore begins with a change of colour.
  Expected& colour(uint8_t attr) {
    if (attr == current_) return *this;
    current_ = attr;
    line_ += "\x16\x01";
    line_ += static_cast<char>(attr);
    return *this;
  }
  // The line is packed with its CR LF in place. Prompts do not end their line, so the bytes that
  // open the next page are packed together with the prompt before them.
  Expected& end_line() {
    line_ += "\r\n";
    pack_line(line_, out_);
    line_.clear();
    return *this;
  }
  // With a margin of 0 the change to colour 3 is left out as well as the blanks, and the line
  // opens directly with the border's colour.
  Expected& margin() {
    if (margin_ > 0) colour(3).raw(blanks(margin_));
    return colour(A(colour::callborder));
  }
  Expected& rule(char left, char right) {
    line_ += left;
    line_.append(static_cast<size_t>(width_), '\xC4');
    line_ += right;
    return *this;
  }
  Expected& shadow() { return colour(A(colour::callshadow)).raw("\xB0\xB0"); }

  // Byte 12 and the frame down to the rule under the heading.
  Expected& page_head(std::string_view bbs, std::string_view title, std::string_view heading) {
    // The top border and the title line carry no shadow; it starts with the rule below the title.
    raw("\x0C").margin().rule('\xDA', '\xBF').end_line();
    margin().raw("\xB3").colour(A(colour::callbbs)).raw(bbs);
    colour(A(colour::calltitle)).raw(title).colour(A(colour::callborder)).raw("\xB3").end_line();
    margin().rule('\xC3', '\xB4').shadow().end_line();
    margin().raw("\xB3").colour(A(colour::callsubtitle)).raw(heading);
    colour(A(colour::callborder)).raw("\xB3").shadow().end_line();
    return margin().rule('\xC3', '\xB4').shadow().end_line();
  }
  // One row: cells of (attribute, text); attribute 0 keeps the colour.
  Expected& row(const std::vector<std::pair<uint8_t, std::string>>& cells) {
    margin().raw("\xB3");
    for (const auto& [attr, text] : cells) {
      if (attr != 0) colour(attr);
      raw(text);
    }
    return colour(A(colour::callborder)).raw("\xB3").shadow().end_line();
  }
  Expected& page_foot() {
    margin().rule('\xC0', '\xD9').shadow().end_line();
    // The bottom shadow starts three columns right of the margin and ends level with the shadow at
    // the side. For width 23 and margin 26 that is 29 blanks and 24 shadow characters, the counts
    // 0x1D and 0x18 in the first test.
    colour(3).raw(blanks(margin_ + 3)).colour(A(colour::callshadow));
    line_.append(static_cast<size_t>(width_ + 1), '\xB0');
    // Colour 3 is set after the line end, so its bytes belong to the line of the prompt that
    // follows.
    return end_line().colour(3);
  }
  // Byte 4 ends a page that has another one after it; no line end follows, so byte 12 of the next
  // page lands on the same line.
  Expected& more() {
    return colour(A(colour::pressenter)).raw("\x04").colour(A(colour::resetcolour));
  }
  Expected& enter(bool centre = false) {
    // Straight after page_foot this adds nothing, since colour 3 is already in force.
    colour(3);
    if (centre) raw(blanks(26));
    return colour(A(colour::pressenter)).raw("\x01").colour(A(colour::resetcolour));
  }
  std::string bytes() {
    // The last prompt leaves its line open, so the rest has to be packed here or it would be
    // missing from the result.
    pack_line(line_, out_);
    line_.clear();
    return out_;
  }

 private:
  int width_;
  int margin_;
  // No test uses attribute 255, so the first colour() call of a new builder writes its change
  // whatever the colour is.
  uint8_t current_ = 255;
  std::string line_;
  std::string out_;
};

// A caller who is shown plainly under the common settings: no keys, and 5 calls, where the row
// tests use 1 call for a new user.
CallerRecord make_caller(int n) {
  CallerRecord c;
  set_text(c.name, "Caller " + std::to_string(n));
  set_text(c.city, "Town");
  c.calls = 5;
  c.priv = 2;
  c.line = 1;
  c.baud = 14400;
  c.onfor = 30;
  // The hour sits from bit 11 up and the minutes from bit 5, so 10:15 is 10 * 2048 + 15 * 32 =
  // 20960.
  c.time = static_cast<uint16_t>(10 << 11 | 15 << 5);
  return c;
}

// Names count from 1, so the number in a name is the caller's place in the list and shows which
// callers a report left out.
std::vector<CallerRecord> make_callers(int count) {
  std::vector<CallerRecord> callers;
  for (int n = 1; n <= count; ++n) callers.push_back(make_caller(n));
  return callers;
}

// Records follow each other without a header or a gap, kMaxUserSize bytes each. Appending fewer
// bytes than that to the result makes a part-record.
std::string encode_list(const std::vector<CallerRecord>& callers) {
  std::string bytes;
  for (const CallerRecord& c : callers) {
    uint8_t record[kMaxUserSize];
    encode_max_user(c, record);
    bytes.append(reinterpret_cast<const char*>(record), kMaxUserSize);
  }
  return bytes;
}

// A gap is stored in calloptions itself as its negated width; another kind stores its number there
// and its width in callwidth at kind - 1. So {s, 2} becomes -2, while {no, -4} becomes the kind
// with -4 in callwidth, the minus sign meaning right-aligned. As widths are kept by kind, a kind
// listed twice would get the last width for both. Slots after the list stay 0.
void set_columns(Settings& s, const std::vector<std::pair<int, int32_t>>& list) {
  s.calloptions.fill(0);
  size_t i = 0;
  for (auto [kind, width] : list) {
    if (kind == column::s) {
      s.calloptions[i++] = -width;
    } else {
      s.calloptions[i++] = kind;
      s.callwidth[static_cast<size_t>(kind - 1)] = width;
    }
  }
}

// Rules that match only callers carrying their key.
void set_rules(Settings& s) {
  // Bit 20 is a key that no caller in these tests carries. Of the hidden, masked and left-out
  // rules only the ones set below with another key can then match.
  PrivRule never{kPrivNone, 1u << 20};
  s.callprivilhidden = s.callprivilmaskedb = s.callprivilnolistb = never;
  s.callprivilnolista = {kPrivNone, kKeyNoList};
  s.callprivilmaskeda = {kPrivNone, kKeyMasked};
  s.callprivilnewb = {kPrivNone, kKeyNew};
  s.callprivilshowrealname = {kPrivNone, 0};
}

void set_common(Settings& s) {
  // Attributes start at 0x20, so the colours under test cannot be mistaken for the plain 3 used
  // for margins.
  for (int k = 0; k < kColourCount; ++k) s.colours[static_cast<size_t>(k)] = A(k);
  set_text(s.bbsname, "Velmor");
  const char* labels[kColumnKinds] = {"No",    "Name", "City",  "Line",  "Baud",   "BaudK",
                                      "Time",  "On",   "Calls", "Priv",  "TDnKb",  "DnKb",
                                      "TUpKb", "UpKb", "",      "BaudO", "Wrote",  "NoDls",
                                      "NoUls", "Lch",  "Drops"};
  for (int k = 0; k < kColumnKinds; ++k) set_text(s.calllabel[k], labels[k]);
  // The row tests expect this name for a caller whose priv is 2, the value make_caller sets.
  set_text(s.privname[4], "Normal");
  set_text(s.local, "Local");
  set_text(s.namemask, "********");
  set_text(s.citymask, "xxxx");
  set_text(s.newusermask, "New caller");
  s.callflags = kUseNameMask | kListNewUsers;
  set_rules(s);
}

class CallersReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    Settings& s = settings();
    set_common(s);
    // no:-4 s:2 name:24 city:20 gives a width of 50 and a margin of 12.
    set_columns(s, {{column::no, -4}, {column::s, 2}, {column::name, 24}, {column::city, 20}});
  }
  void TearDown() override { test::reset_process_state(); }

  // Report number 6 is today's, which lands in vl_today.bbs. The list is written anew on each
  // call, so a test can call this several times with different settings.
  std::string report(const std::string& list_bytes) {
    test::write_file(dir_.file("velmor.dat"), list_bytes);
    write_callers_report(dir_.path() + "/", dir_.file("velmor.dat"), 6);
    return read_file(dir_.file("vl_today.bbs"));
  }

  static Expected expected50() { return Expected(50, 12); }
  // The cells add up to 50: 4 for the right-aligned No, 2 for the gap, 24 for Name and 20 for
  // City.
  static std::string heading50() { return "  No  Name" + blanks(20) + "City" + blanks(16); }
  // The title line is split at half the width: 7 + 18 = 25 columns for the name of the BBS, and 9
  // + 16 = 25 for the title.
  static std::string bbs_unpaged() { return " Velmor" + blanks(18); }
  static std::string title_unpaged() { return blanks(9) + "Today's Callers "; }
  static std::string bbs_paged() { return " Velmor" + blanks(15); }
  // With the page number the split moves: 22 columns for the BBS, then 8 + 4 + 16 = 28. The
  // padding is fixed, so this fits page numbers of one digit only.
  static std::string title_paged(int page) {
    return "Page  " + std::to_string(page) + " " + blanks(4) + "Today's Callers ";
  }
  // The number is right-aligned in 4 columns and the name left-aligned in 24; longer ones would
  // ask blanks() for a negative count.
  static std::vector<std::pair<uint8_t, std::string>> row50(int number, const std::string& name) {
    std::string no = std::to_string(number);
    return {{A(colour::callno), blanks(4 - static_cast<int>(no.size())) + no},
            {A(colour::callspace), "  "},
            {A(colour::callname), name + blanks(24 - static_cast<int>(name.size()))},
            {A(colour::callcity), "Town" + blanks(16)}};
  }

  ScopedTempDir dir_;
};

TEST_F(CallersReportTest, EmptyListIsOnePageSayingThereAreNoCallersYet) {
  set_columns(settings(), {{column::no, -3}, {column::name, 20}});
  // W 23, I 26; the title does not fit and is written whole.
  std::string margin = "\x16\x01\x03\x19\x20\x1A\x16\x01\x38";
  // Written out by hand instead of through Expected, which calls pack_line itself, so this also
  // pins the packing. Bytes 0x16 0x01 set the attribute that follows; 0x19 is followed by a
  // character and its count, so 0x19 0x20 0x1A is 26 blanks. The BBS half is 23 / 2 = 11 columns,
  // 7 + 4, and the 16 characters of the title overrun the 12 that remain.
  std::string expected = std::string("\x0C") + margin + "\xDA\x19\xC4\x17\xBF\r\n" +
                         margin + "\xB3\x16\x01\x35 Velmor\x19\x20\x04" +
                         "\x16\x01\x36Today's Callers \x16\x01\x38\xB3\r\n" +
                         margin + "\xC3\x19\xC4\x17\xB4\x16\x01\x39\xB0\xB0\r\n" +
                         margin + "\xB3\x16\x01\x37 NoName\x19\x20\x10" +
                         "\x16\x01\x38\xB3\x16\x01\x39\xB0\xB0\r\n" +
                         margin + "\xC3\x19\xC4\x17\xB4\x16\x01\x39\xB0\xB0\r\n" +
                         margin + "\xB3\x16\x01\x37 No callers yet.\x19\x20\x07" +
                         "\x16\x01\x38\xB3\x16\x01\x39\xB0\xB0\r\n" +
                         margin + "\xC0\x19\xC4\x17\xD9\x16\x01\x39\xB0\xB0\r\n" +
                         "\x16\x01\x03\x19\x20\x1D\x16\x01\x39\x19\xB0\x18\r\n" +
                         "\x16\x01\x03\x16\x01\x50\x01\x16\x01\x51";
  EXPECT_EQ(report(""), expected);

  // A report narrower than the line cuts it.
  set_columns(settings(), {{column::no, -3}, {column::name, 5}});
  // The width is now 3 + 5 = 8, and the first 8 characters of the line are kept.
  EXPECT_NE(report("").find("\xB3\x16\x01\x37 No call\x16\x01\x38\xB3"), std::string::npos);
}

TEST_F(CallersReportTest, RowsLineUpUnderTheHeading) {
  Expected e = expected50();
  // callerlines is not set in this test, and the title line then carries no page number.
  e.page_head(bbs_unpaged(), title_unpaged(), heading50());
  e.row(row50(1, "Caller 1")).row(row50(2, "Caller 2"));
  e.page_foot().enter();
  EXPECT_EQ(report(encode_list(make_callers(2))), e.bytes());
}

TEST_F(CallersReportTest, PagesOfCallerLines) {
  settings().callerlines = 10;
  Expected e = expected50();
  for (int page = 1; page <= 3; ++page) {
    e.page_head(bbs_paged(), title_paged(page), heading50());
    // Numbers run on across pages: page 3 starts at 3 * 10 - 9 = 21 and stops at 25, where the
    // callers end.
    for (int n = page * 10 - 9; n <= page * 10 && n <= 25; ++n)
      e.row(row50(n, "Caller " + std::to_string(n)));
    e.page_foot();
    if (page < 3) e.more();
  }
  e.enter();
  EXPECT_EQ(report(encode_list(make_callers(25))), e.bytes());
}

TEST_F(CallersReportTest, FullLastPageEndsTheReport) {
  // Exactly callerlines callers: one page. With callnomore the file begins
  // with byte 11; with callcentreprompt the prompt is moved in.
  Settings& s = settings();
  s.callerlines = 10;
  s.callflags |= kNoMore | kCentrePrompt;
  Expected e = expected50();
  // Byte 11 comes once, ahead of byte 12 of the first page. The title shows page 1 even though
  // there is no second page, because callerlines is set.
  e.raw("\x0B").page_head(bbs_paged(), title_paged(1), heading50());
  for (int n = 1; n <= 10; ++n) e.row(row50(n, "Caller " + std::to_string(n)));
  e.page_foot().enter(true);
  EXPECT_EQ(report(encode_list(make_callers(10))), e.bytes());
}

TEST_F(CallersReportTest, LeftOutCallersAndNumbering) {
  // Callers 2 and 4 are left out; a part-record at the end is not read.
  std::vector<CallerRecord> callers = make_callers(5);
  callers[1].keys = kKeyNoList;
  callers[3].keys = kKeyNoList;
  std::string list = encode_list(callers) + std::string(100, 'x');
  for (bool renumber : {false, true}) {
    // Without the flag a caller keeps the number of the place in the list, giving 1, 3, 5; with it
    // only the rows written are counted, giving 1, 2, 3.
    settings().miscflags = renumber ? kRenumberCalls : 0;
    Expected e = expected50();
    e.page_head(bbs_unpaged(), title_unpaged(), heading50());
    e.row(row50(1, "Caller 1"));
    e.row(row50(renumber ? 2 : 3, "Caller 3"));
    e.row(row50(renumber ? 3 : 5, "Caller 5"));
    e.page_foot().enter();
    EXPECT_EQ(report(list), e.bytes()) << renumber;
  }
}

TEST_F(CallersReportTest, PageWithoutRowsWhenTheRestIsLeftOut) {
  settings().callerlines = 2;
  std::vector<CallerRecord> callers = make_callers(3);
  callers[2].keys = kKeyNoList;
  Expected e = expected50();
  e.page_head(bbs_paged(), title_paged(1), heading50());
  e.row(row50(1, "Caller 1")).row(row50(2, "Caller 2"));
  e.page_foot().more();
  // The third record is enough to start a second page although its caller is then left out. That
  // page has a head and a foot but no row, and not the line about no callers either, since the
  // list does hold callers.
  e.page_head(bbs_paged(), title_paged(2), heading50());
  e.page_foot().enter();
  EXPECT_EQ(report(encode_list(callers)), e.bytes());
}

TEST_F(CallersReportTest, WideReportHasNoMargin) {
  // 40 + 40: W 80; the frame starts in the first column.
  set_columns(settings(), {{column::name, 40}, {column::city, -40}});
  // Margin 0 also drops the change to colour 3 at the start of the frame's lines.
  Expected e(80, 0);
  e.page_head(" Velmor" + blanks(33), blanks(24) + "Today's Callers ",
              "Name" + blanks(36) + blanks(36) + "City");
  e.row({{A(colour::callname), "Caller 1" + blanks(32)},
         {A(colour::callcity), blanks(36) + "Town"}});
  e.page_foot().enter();
  EXPECT_EQ(report(encode_list(make_callers(1))), e.bytes());
}

TEST_F(CallersReportTest, HugeWidthsGiveCompleteRows) {
  // A row far longer than one formatted piece of the writer: every cell,
  // border and shadow is still there.
  set_columns(settings(), {{column::no, -3}, {column::name, 3000}, {column::city, -2000}});
  // The width is 3 + 3000 + 2000 = 5003. Its title line splits into 2501 columns (7 + 2494) and
  // 2502 (2486 + 16), the odd column going to the title.
  Expected e(5003, 0);
  e.page_head(" Velmor" + blanks(2494), blanks(2486) + "Today's Callers ",
              " No" + std::string("Name") + blanks(2996) + blanks(1996) + "City");
  e.row({{A(colour::callno), "  1"},
         {A(colour::callname), "Caller 1" + blanks(2992)},
         {A(colour::callcity), blanks(1996) + "Town"}});
  e.page_foot().enter();
  EXPECT_EQ(report(encode_list(make_callers(1))), e.bytes());
}

// A list a new system has not got yet is said calmly, in the report the
// BBS's menu shows; one that is there but cannot be read is an error of the
// run, and the report on file stays.
TEST_F(CallersReportTest, MissingListSaysNoCallersYetUnreadableListIsAnError) {
  std::string list = dir_.file("velmor2.dat");
  // The report of an empty list serves as the model: the one written without any list must match
  // it byte for byte.
  test::write_file(list, "");
  write_callers_report(dir_.path() + "/", list, 19);
  const std::string empty_list_report = read_file(dir_.file("vl_yeday.bbs"));
  std::remove(list.c_str());
  // The model report is removed too, so that the next comparison can only succeed if the report
  // was written again.
  std::remove(dir_.file("vl_yeday.bbs").c_str());

  // Opened after the model report, so the log holds only the two runs that follow.
  log_open(dir_.file("velmor.log"), kLogTag, 9, kLogMarks);
  write_callers_report(dir_.path() + "/", list, 19);
  EXPECT_EQ(run_exit_code(), kExitOk);
  EXPECT_EQ(read_file(dir_.file("vl_yeday.bbs")), empty_list_report);
  EXPECT_NE(empty_list_report.find("Yesterday's Callers"), std::string::npos);

  // A directory under the list's name exists but cannot be opened as a list, which tells this case
  // apart from a missing one.
  std::filesystem::create_directory(list);  // there, and no list to read
  testing::internal::CaptureStderr();
  write_callers_report(dir_.path() + "/", list, 19);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run_exit_code(), kExitDoneWithErrors);
  EXPECT_NE(err.find("! Error opening callers file [" + list + "]: "), std::string::npos) << err;
  // Closed before it is read back, so that the messages are all in the file.
  log_close();
  std::vector<std::string> log = test::log_messages(read_file(dir_.file("velmor.log")));
  // ASSERT and not EXPECT, because the lines below index the vector and must not run on a shorter
  // one.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "?No callers file [" + list + "] yet.");
  EXPECT_EQ(log[1], "-- Yesterday's Callers  ... Ok.");
  EXPECT_EQ(log[2], "!Error opening callers file [" + list + "].");
  EXPECT_EQ(read_file(dir_.file("vl_yeday.bbs")), empty_list_report);
}

// Rows on their own: the decision taken, one caller written.
class CallerRowTest : public ::testing::Test {
 protected:
  // No columns are set here, so a test calls set_columns before row().
  void SetUp() override {
    test::reset_process_state();
    set_common(settings());
  }
  void TearDown() override { test::reset_process_state(); }

  // Takes the decision from the current settings, as write_caller_row expects it ready made, and
  // returns the writer's output after disp_close. The file must stay open until then, since the
  // writer was given a pointer to it.
  std::string row(const CallerRecord& caller, long number) {
    const Settings& s = settings();
    auto file = open_file(dir_.file("row"), OpenMode::kCreateWrite, Share::kDenyNone);
    EXPECT_TRUE(disp_open(&*file));
    write_caller_row(s, caller_layout(s), caller, callers_decision(s, user_facts(caller)), number);
    disp_close();
    return disp_output();
  }

  ScopedTempDir dir_;
};

TEST_F(CallerRowTest, EveryKindInItsColumn) {
  // Right and left aligned cells, gaps, and the columns without a value,
  // which stay blank in their width and keep the colour.
  set_columns(settings(),
              {{column::no, -3},    {column::s, 1},      {column::name, 10},  {column::city, 6},
               {column::line, -2},  {column::baud, 6},   {column::baudk, 6},  {column::baudo, -6},
               {column::time, -7},  {column::onfor, -5}, {column::calls, 4},  {column::priv, 7},
               {column::tdnkb, 5},  {column::dnkb, -4},  {column::tupkb, 5},  {column::upkb, 4},
               {column::wrote, 2},  {column::nodls, 1},  {column::nouls, 1},  {column::leechs, 1},
               {column::drops, -3}, {column::s, 2}});
  CallerRecord c = make_caller(7);
  set_text(c.name, "A very long name");
  set_text(c.city, "Springfield");
  c.line = 12;
  c.baud = 9600;
  // 545 minutes are 9 hours and 5 minutes, shown as 9:05.
  c.onfor = 545;
  c.calls = 123;
  // 123456 / 1024 is 120.56, which appears as 120m: the fraction is dropped, not rounded up.
  c.tdnkb = 123456;
  c.dnkb = 77;
  c.tupkb = 12;
  // Half past midnight: hour 0 has to appear as 12 with an a, not as 0:30.
  c.time = static_cast<uint16_t>(0 << 11 | 30 << 5);
  CallerLayout layout = caller_layout(settings());
  Expected e(layout.width, layout.margin);
  // Texts longer than their cell are cut, as the name is at 10 characters and the city at 6. The
  // final run of 12 blanks covers upkb, wrote, nodls, nouls, leechs and drops, with no colour
  // change before it, so these cells stay in the colour of tupkb.
  e.row({{A(colour::callno), " 42"},
         {A(colour::callspace), " "},
         {A(colour::callname), "A very lon"},
         {A(colour::callcity), "Spring"},
         {A(colour::callline), "12"},
         {A(colour::callbaud), "9600  "},
         {A(colour::callbaudk), " 9.6k "},
         {A(colour::callbaudo), "  9600"},
         {A(colour::calltime), " 12:30a"},
         {A(colour::callonfor), " 9:05"},
         {A(colour::callcalls), "123 "},
         {A(colour::callprivil), "Normal "},
         {A(colour::calltotaldnkb), "120m "},
         {A(colour::calldnkb), "  77"},
         {A(colour::calltotalupkb), "12   "},
         {0, blanks(4 + 2 + 1 + 1 + 1 + 3)},
         {A(colour::callspace), "  "}});
  EXPECT_EQ(row(c, 42), e.bytes());
}

TEST_F(CallerRowTest, NamesUnderTheDecision) {
  set_columns(settings(), {{column::name, 12}, {column::city, 6}});
  struct Case {
    const char* what;
    uint32_t keys;
    uint16_t calls;
    uint16_t misc;
    std::vector<std::pair<uint8_t, std::string>> cells;
  };
  // The order of precedence shows in the last case: a masked caller who is also new gets the name
  // mask and its colour, not the new-user ones. A new user keeps the name unless kCallMaskNewUsers
  // is set, and the city is hidden only with kCityHide.
  const Case cases[] = {
      {"shown", 0, 5, 0,
       {{A(colour::callname), "Caller 1    "}, {A(colour::callcity), "Town  "}}},
      {"masked", kKeyMasked, 5, 0,
       {{A(colour::callhiddenname), "********    "}, {A(colour::callcity), "Town  "}}},
      {"masked, city hidden", kKeyMasked, 5, kCityHide,
       {{A(colour::callhiddenname), "********    "}, {A(colour::callhiddencity), "xxxx  "}}},
      {"new user", 0, 1, 0,
       {{A(colour::callnewuser), "Caller 1    "}, {A(colour::callcity), "Town  "}}},
      {"new user masked", 0, 1, kCallMaskNewUsers,
       {{A(colour::callnewuser), "New caller  "}, {A(colour::callcity), "Town  "}}},
      {"new by rule, masked", kKeyNew, 5, kCallMaskNewUsers,
       {{A(colour::callnewuser), "New caller  "}, {A(colour::callcity), "Town  "}}},
      {"new user and masked", kKeyMasked, 1, kCallMaskNewUsers,
       {{A(colour::callhiddenname), "********    "}, {A(colour::callcity), "Town  "}}},
  };
  for (const Case& c : cases) {
    // Assigned, not added to, so no flag of the case before is left over.
    settings().miscflags = c.misc;
    CallerRecord caller = make_caller(1);
    caller.keys = c.keys;
    caller.calls = c.calls;
    Expected e(18, 28);
    e.row(c.cells);
    EXPECT_EQ(row(caller, 1), e.bytes()) << c.what;
  }
}

TEST_F(CallerRowTest, RealNameRowsBehindAnAlias) {
  Settings& s = settings();
  set_columns(s, {{column::no, -2}, {column::name, 10}, {column::city, 6}});
  s.callflags |= kUseAlias;
  s.callprivilshowrealname = {kPrivSysop, 0};
  CallerRecord caller = make_caller(1);
  set_text(caller.alias, "Zed");
  Expected e(18, 28);
  // The literals are split because a hex escape takes in all hex digits after it: written
  // together, the B would be read as part of the escape.
  e.raw("\x10" "BS" "\x10" "XS");
  e.row({{A(colour::callno), " 3"},
         {A(colour::callname), "Zed       "},
         {A(colour::callcity), "Town  "}});
  e.raw("\x10" "LS");
  // The second row repeats the number and has the real name in a colour of its own. The city sets
  // no colour and so keeps that of the real name, unlike in the first row.
  e.row({{A(colour::callno), " 3"},
         {A(colour::callrealname), "Caller 1  "},
         {0, "Town  "}});
  EXPECT_EQ(row(caller, 3), e.bytes());

  // A masked caller gets the pair too: the mask is not the real name.
  caller.keys = kKeyMasked;
  Expected masked(18, 28);
  masked.raw("\x10" "BS" "\x10" "XS");
  masked.row({{A(colour::callno), " 3"},
              {A(colour::callhiddenname), "********  "},
              {A(colour::callcity), "Town  "}});
  masked.raw("\x10" "LS");
  masked.row({{A(colour::callno), " 3"},
              {A(colour::callrealname), "Caller 1  "},
              {0, "Town  "}});
  EXPECT_EQ(row(caller, 3), masked.bytes());
}

TEST_F(CallerRowTest, NoRealNameRowsWithoutCause) {
  Settings& s = settings();
  set_columns(s, {{column::name, 10}});
  struct Case {
    const char* what;
    int32_t level;
    bool alias_on;
    const char* alias;
  };
  const Case cases[] = {
      {"rule at hidden", kPrivHidden, true, "Zed"},
      {"no rule", kPrivNone, true, "Zed"},
      {"aliases off", kPrivSysop, false, "Zed"},
      {"alias of one character", kPrivSysop, true, "Z"},
      {"alias is the name in other case", kPrivSysop, true, "CALLER 1"},
  };
  for (const Case& c : cases) {
    s.callprivilshowrealname = {c.level, 0};
    // Replaces the flags of set_common as a whole, so that each case decides alone whether aliases
    // are on.
    s.callflags = static_cast<uint16_t>(kUseNameMask | (c.alias_on ? kUseAlias : 0));
    CallerRecord caller = make_caller(1);
    set_text(caller.alias, c.alias);
    std::string bytes = row(caller, 1);
    // Byte 0x10 opens the codes around a real-name pair, but it would also be the count of a
    // packed run of 16 characters, as in the heading of the first test. The name column must keep
    // a width at which no such run arises.
    EXPECT_EQ(bytes.find('\x10'), std::string::npos) << c.what;
    // The first line end is also the end of the output, so exactly one row was written.
    EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2) << c.what;
  }
}

}  // namespace
}  // namespace velmor
