/*
 * Feeds small control files to read_control_file and compares the settings, the log, both standard
 * streams and the error list with what is expected. The fixture writes the files, opens the log,
 * captures the streams, reads and collects, so that a test holds little but input and
 * expectations. Behaviour of single statements sits in the table of cases(), which one test walks
 * from the same start_settings(). Other tests cover the trace, the gathering of errors, the screen
 * switch, a missing file, the keyword numbers and the shipped samples.
 */
#include "config/control_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/activity_log.h"
#include "base/screen.h"
#include "config/settings.h"
#include "platform/file.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::write_file;


struct Outcome {
  std::vector<std::string> log;  // each line as its message: mark, then text
  std::string out;
  std::string err;
  ControlFileRead result;
};

// The log's messages, its blank lines left out.
std::vector<std::string> log_messages(const std::string& bytes) {
  // The test:: prefix is needed: without it the name would find this very function and recurse
  // without end.
  std::vector<std::string> lines = test::log_messages(bytes);
  // A blank line would pass events() as an event, since it does not begin with '>', and upset the
  // exact comparisons.
  std::erase(lines, std::string());
  return lines;
}

// Everything but the trace of the statements.
std::vector<std::string> events(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line[0] != '>') out.push_back(line);
  return out;
}

class ControlFileTest : public ::testing::Test {
 protected:
  ControlFileTest() : cwd_(dir_.path()) {
    test::reset_process_state();
    screen_output = true;
  }
  ~ControlFileTest() override { test::reset_process_state(); }

  // Reads `ctl` as velmor.ctl into `s`, logging at `level`, with the other
  // files written beside it first.
  Outcome read(const std::string& ctl, Settings& s,
               const std::vector<std::pair<std::string, std::string>>& files = {},
               int level = 9) {
    write_file(dir_.file(kControlFileName), ctl);
    // These files stay until the fixture goes, and the table test runs all its cases in one
    // fixture. A case about a missing file must therefore use a name that no other case writes, as
    // none.ctl is.
    for (const auto& [name, bytes] : files) write_file(dir_.file(name), bytes);
    return read_path(kControlFileName, s, level);
  }

  // Writes no control file first, so a test can also name an absent file or a shipped sample. The
  // log is opened before the reading and closed before its file is read back, and both captures
  // are ended before the next call begins new ones.
  Outcome read_path(const std::string& path, Settings& s, int level = 9) {
    log_open(dir_.file("test.log"), kLogTag, level, kLogMarks);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome o;
    o.result = read_control_file(path, s);
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    log_close();
    o.log = log_messages(read_file(dir_.file("test.log")));
    // The next call logs to the same name; with the file gone, its outcome cannot hold lines of
    // this one.
    remove_file(dir_.file("test.log"));
    return o;
  }

  // The order matters: cwd_ is built from dir_, and members are destroyed in reverse, so cwd_ ends
  // before the directory does.
  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_;
};

const std::string kReading = "*Reading new configuration";

// One entry of the table. The initialisers are positional, so a field added in the middle shifts
// the values of the existing entries.
struct Case {
  const char* name;
  std::string ctl;
  std::vector<std::pair<std::string, std::string>> files;
  std::function<void(const Settings&)> check;
  std::vector<std::string> events;  // log lines other than the trace
  std::string err;                  // standard error, exactly
};

// Settings that every case starts from, so that "left unchanged" shows.
Settings start_settings() {
  Settings s;
  set_text(s.bbsname, "Old Board");
  s.colours[colour::callbbs] = 7;
  s.lines = 2;
  s.timeout = 10;
  s.usagelines = 18;
  s.miscflags = kCityHide;
  s.callprivilnolista = PrivRule{5, 0x300};
  return s;
}

// Takes the column list up to and including its closing 0, so slots behind the 0 are not compared.
// A positive entry is a column kind counted from 1, a negative one a gap of that many blanks:
// "no:3 name:20 s:2 city" gives 1, 2, -2, 3, 0.
std::vector<int32_t> column_list(const Settings& s) {
  std::vector<int32_t> list;
  for (int32_t entry : s.calloptions) {
    list.push_back(entry);
    if (entry == 0) break;
  }
  return list;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"colour with label, on and blink",
       "callname Caller_Name lgreen on blue blink\r\n", {},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.calllabel[1]), "Caller Name");
         // Foreground in the low four bits, background times 16, blink 128: 10 + 1 * 16 + 128 =
         // 154.
         EXPECT_EQ(s.colours[colour::callname], 10 + 16 + 128);
       },
       {kReading}, ""},
      {"blink after the first colour", "callbbs white blink", {},
       [](const Settings& s) { EXPECT_EQ(s.colours[colour::callbbs], 143); }, {kReading}, ""},
      {"keywords and colour words ignore case, texts keep it",
       "CALLBBS White\r\nBbsName The_BIG_Board\r\nUSAGEAXIS LRed ON Black BLINK", {},
       [](const Settings& s) {
         EXPECT_EQ(s.colours[colour::callbbs], 15);
         EXPECT_EQ(text_of(s.bbsname), "The BIG Board");
         EXPECT_EQ(s.colours[colour::usageaxis], 12 + 128);
       },
       {kReading}, ""},
      {"on at the end of the file", "lines 4\r\ncallbbs white on", {},
       [](const Settings& s) {
         // White was read before the failure, yet the starting 7 stays: a colour that turns out
         // incomplete is not stored.
         EXPECT_EQ(s.colours[colour::callbbs], 7);
         EXPECT_EQ(s.lines, 4);
       },
       {kReading, "!Error expecting a colour after ON []"},
       "\xFE Error, expecting a colour after ON. []\n"},
      {"not a colour: the reading goes on at the next line", "callbbs purple\r\nbbsname New", {},
       [](const Settings& s) {
         EXPECT_EQ(s.colours[colour::callbbs], 7);
         EXPECT_EQ(text_of(s.bbsname), "New");
       },
       {kReading, "!Error token not a colour? [purple]"},
       "\xFE Error, token not a colour? [purple]\n"},
      {"column colour whose label is missing takes the colour word as label",
       "callno white on", {},
       [](const Settings& s) { EXPECT_EQ(text_of(s.calllabel[0]), "white"); },
       {kReading, "!Error token not a colour? [on]"},
       "\xFE Error, token not a colour? [on]\n"},
      {"calloptions with widths and a gap", "calloptions no:3 name:20 s:2 city\r\nlines 5", {},
       [](const Settings& s) {
         EXPECT_EQ(column_list(s), (std::vector<int32_t>{1, 2, -2, 3, 0}));
         // Widths are stored by kind, not by position: kind n uses callwidth[n - 1]. City, given
         // without a width, gets 0, and the gap's 2 lives in the list alone.
         EXPECT_EQ(s.callwidth[0], 3);
         EXPECT_EQ(s.callwidth[1], 20);
         EXPECT_EQ(s.callwidth[2], 0);
         EXPECT_EQ(s.lines, 5);
       },
       {kReading}, ""},
      {"a gap without width ends the list", "calloptions no name s city", {},
       [](const Settings& s) {
         // "s" without a width stores a gap of 0, the same value that closes the list. City still
         // lands in slot 3, but a reader that stops at 0 does not reach it.
         EXPECT_EQ(column_list(s), (std::vector<int32_t>{1, 2, 0}));
         EXPECT_EQ(s.calloptions[3], 3);
         EXPECT_EQ(s.calloptions[4], 0);
       },
       {kReading}, ""},
      {"negative widths: right-aligned column, gap by its magnitude",
       "calloptions NO:-3 s:-2 Name:+20 baud:x7", {},
       [](const Settings& s) {
         // In the list the minus sign marks a gap, so s:-2 gives the same -2 as s:2. A column
         // keeps its sign in callwidth, where it means right-aligned; "+20" reads as 20 and "x7"
         // as 0.
         EXPECT_EQ(column_list(s), (std::vector<int32_t>{1, -2, 2, 5, 0}));
         EXPECT_EQ(s.callwidth[0], -3);
         EXPECT_EQ(s.callwidth[1], 20);
         EXPECT_EQ(s.callwidth[4], 0);
       },
       {kReading}, ""},
      {"22 column words: the 22nd is an error",
       "calloptions no name city line baud baudk time onfor calls priv tdnkb\r\n"
       "dnkb tupkb upkb s:1 baudo wrote nodls nouls leechs drops\r\n"
       "no\r\nbbsname Never",
       {},
       [](const Settings& s) {
         EXPECT_EQ(s.calloptions[0], 1);
         EXPECT_EQ(s.calloptions[14], -1);
         // "drops" is keyword 157 and column kind 21: the kind is the keyword number less 136, so
         // "no", 137, is kind 1.
         EXPECT_EQ(s.calloptions[20], 21);
         // The first 21 words fill slots 0 to 20; slot 21 keeps the 0 that closes the list, which
         // leaves no place for the 22nd.
         EXPECT_EQ(s.calloptions[21], 0);
         EXPECT_EQ(text_of(s.bbsname), "Never");
       },
       {kReading, "!Error control file inconsistant @ line 3, token no"},
       "\xFE Error, VELMOR.CTL inconsistant!  Line=[3], TokenError=[no]\n"},
      {"privilege rules", 
       "callprivilnolista /ab\r\ncallprivilnolistb sysop\r\ncallprivilmaskeda boss/1\r\n"
       "callprivilmaskedb HIDDEN//1X/c\r\nrepprivilhidden Normal/9z\r\ncallprivilnewb /\r\n",
       {},
       [](const Settings& s) {
         // A rule that begins with '/' names no level and gets -3. Key 'a' is bit 8 and 'b' bit 9.
         EXPECT_EQ(s.callprivilnolista.level, -3);
         EXPECT_EQ(s.callprivilnolista.keys, (1u << 8) | (1u << 9));
         EXPECT_EQ(s.callprivilnolistb.level, 10);
         EXPECT_EQ(s.callprivilnolistb.keys, 0u);
         // "boss" is no level word, so the level stays, but the keys after the slash are still
         // taken; '1' is bit 0.
         EXPECT_EQ(s.callprivilmaskeda.level, 0);  // as it was
         EXPECT_EQ(s.callprivilmaskeda.keys, 1u);
         EXPECT_EQ(s.callprivilmaskedb.level, 11);
         // Keys ignore case, and 'X' is bit 31. The doubled slash counts as one, and what follows
         // the later slash is dropped, so 'c' sets no bit.
         EXPECT_EQ(s.callprivilmaskedb.keys, 1u | (1u << 31));
         EXPECT_EQ(s.repprivilhidden.level, 2);
         EXPECT_EQ(s.repprivilhidden.keys, 0u);  // '9' and 'z' are no keys
         EXPECT_EQ(s.callprivilnewb.level, -3);
         EXPECT_EQ(s.callprivilnewb.keys, 0u);
       },
       {kReading}, ""},
      {"privilege rule at the end of the file is left as it was", "callprivilnolista", {},
       [](const Settings& s) {
         // With no token left to read, neither half of the rule is touched. A text in the same
         // position is emptied instead, as the last case shows.
         EXPECT_EQ(s.callprivilnolista.level, 5);
         EXPECT_EQ(s.callprivilnolista.keys, 0x300u);
       },
       {kReading}, ""},
      {"yes and no", "cityhide y\r\nuse24hours YES\r\ncallnomore yes\r\nrepcentreprompt Yes", {},
       [](const Settings& s) {
         // The whole word yes, in any case, sets a flag; "y" does not, and clears kCityHide, which
         // start_settings() had set.
         EXPECT_EQ(s.miscflags, kUse24Hours);
         EXPECT_EQ(s.callflags, kNoMore);
         EXPECT_EQ(s.repflags, kCentrePrompt);
       },
       {kReading}, ""},
      {"numbers: no check of the digits, wrapping at 32 bits",
       "timeout 12x\r\nlines 4294967297\r\nusagelines 3000000000\r\nlastcallers -5", {},
       [](const Settings& s) {
         // Each character adds its code less 48 to ten times the value so far: 1, then 12, then 12
         // * 10 + (120 - 48) = 192.
         EXPECT_EQ(s.timeout, 192);
         // 4294967297 is 2^32 + 1, so 1 is left.
         EXPECT_EQ(s.lines, 1);
         EXPECT_EQ(s.usagelines, -1294967296);
         // The minus sign is taken as a digit worth 45 - 48 = -3, so the result is -25.
         EXPECT_EQ(s.lastcallers, static_cast<int32_t>(('-' - 48) * 10 + 5));
       },
       {kReading}, ""},
      {"comments with CR LF, with LF alone, and % inside a token",
       "% first\r\n   % second\r\nbbsname 100%\r\n%third\nlines 6\n% last line, no end",
       {},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.bbsname), "100%");
         EXPECT_EQ(s.lines, 6);
       },
       {kReading}, ""},
      {"line numbers count line feeds", "\n\n% comment\nlines 3\r\n\r\n   bogus here", {},
       [](const Settings& s) { EXPECT_EQ(s.lines, 3); },
       {kReading, "!Error control file inconsistant @ line 6, token bogus"},
       "\xFE Error, VELMOR.CTL inconsistant!  Line=[6], TokenError=[bogus]\n"},
      {"a colour word cannot start a statement", "white\r\nlines 3", {},
       [](const Settings& s) { EXPECT_EQ(s.lines, 3); },
       {kReading, "!Error control file inconsistant @ line 1, token white"},
       "\xFE Error, VELMOR.CTL inconsistant!  Line=[1], TokenError=[white]\n"},
      {"a text longer than its field is cut to it",
       "namemask " + std::string(40, '*') + "\r\nsysop The_Boss\r\ntimeout 3", {},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.namemask), std::string(20, '*'));
         // Names are stored from level -2 on, so sysop, level 10, is entry 10 + 2 = 12.
         EXPECT_EQ(text_of(s.privname[12]), "The Boss");
         EXPECT_EQ(s.timeout, 3);
       },
       {kReading, "?Value of namemask too long, cut to 20 characters"}, ""},
      {"an overlong token is split and the byte after 256 dropped",
       "bbsname " + std::string(256, 'A') + "Xlines 3", {},
       [](const Settings& s) {
         // The 256 A's make one token, of which the field keeps 36. The X is lost at the split, so
         // the next token is "lines" and not "Xlines".
         EXPECT_EQ(text_of(s.bbsname), std::string(36, 'A'));
         EXPECT_EQ(s.lines, 3);
       },
       {kReading, "?Value of bbsname too long, cut to 36 characters"}, ""},
      {"#include with an underscore in its name",
       "#include my_inc.ctl\r\nlines 3\r\n", {{"my inc.ctl", "bbsname Included\r\n"}},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.bbsname), "Included");
         EXPECT_EQ(s.lines, 3);
       },
       {kReading, "*Including my inc.ctl"}, ""},
      {"a missing include is skipped", "bbsname A\r\n#include none.ctl\r\nlines 3", {},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.bbsname), "A");
         EXPECT_EQ(s.lines, 3);
       },
       {kReading, "!Error opening include file none.ctl line=2"},
       "\xFE Error, cannot open include file!  Line=[2], File=[none.ctl]\n"},
      {"an include inside an include",
       "#include a.ctl\r\nlines 3",
       {{"a.ctl", "bbsname A\r\n#include b.ctl\r\ntimeout 5"}, {"b.ctl", "usagelines 9"}},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.bbsname), "A");
         EXPECT_EQ(s.timeout, 5);
         // b.ctl exists and would set 9, so the 18 shows that it was refused for its depth and not
         // merely missing.
         EXPECT_EQ(s.usagelines, 18);
         EXPECT_EQ(s.lines, 3);
       },
       {kReading, "*Including a.ctl", "!Error cannot nest #include's!  Line=[2]"},
       "\xFE Error, cannot nest #include's!  Line=[2]\n"},
      {"an error in an included file; a second include is read",
       "#include a.ctl lines 3 #include b.ctl",
       {{"a.ctl", "timeout 5\r\nbogus\r\nbbsname Never"}, {"b.ctl", "usagelines 9"}},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.bbsname), "Never");
         EXPECT_EQ(s.timeout, 5);
         EXPECT_EQ(s.lines, 3);
         // The limit is on depth, not on number: the first include has ended before the second
         // starts.
         EXPECT_EQ(s.usagelines, 9);
       },
       {kReading, "*Including a.ctl", "!Error control file inconsistant @ line 2, token bogus",
        "*Including b.ctl"},
       "\xFE Error, VELMOR.CTL inconsistant!  Line=[2], TokenError=[bogus]\n"},
      {"callerlog names a file, its underscores blanks; a file without it names none",
       "callerlog etc/call*_log lines 3", {},
       [](const Settings& s) {
         EXPECT_EQ(text_of(s.callerlog), "etc/call* log");
         EXPECT_EQ(s.lines, 3);
       },
       {kReading}, ""},
      {"a value does not cross the end of an included file", "#include a.ctl lines 3",
       {{"a.ctl", "bbsname"}},
       [](const Settings& s) {
         // The statement finds no token before its own file ends, so the text becomes empty and
         // "lines" outside is still read as a keyword.
         EXPECT_EQ(text_of(s.bbsname), "");
         EXPECT_EQ(s.lines, 3);
       },
       {kReading, "*Including a.ctl"}, ""},
  };
  return table;
}

// The caller log is a source of calls: a control file that no longer names
// one takes no more calls from it, unlike the settings that keep their
// values.
TEST_F(ControlFileTest, CallerLogIsOnlyWhatTheFileSays) {
  Settings s = start_settings();
  set_text(s.callerlog, "etc/callers");
  set_text(s.bbsname, "Old Board");
  read("lines 3", s, {});
  EXPECT_EQ(text_of(s.callerlog), "");
  EXPECT_EQ(text_of(s.bbsname), "Old Board");
}

// Settings are fresh for each case, while the directory is shared. EXPECT checks go on after a
// failure, so one run shows every failing case, and SCOPED_TRACE tells which it was.
TEST_F(ControlFileTest, StatementsLeaveSettingsAndMessages) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Settings s = start_settings();
    Outcome o = read(c.ctl, s, c.files);
    c.check(s);
    EXPECT_EQ(events(o.log), c.events);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(ControlFileTest, TraceLinesShowEachStatementAtLevelNine) {
  Settings s;
  Outcome o = read(
      "callname Caller_Name lgreen on blue blink\r\nbbsname My_BBS\r\n"
      "cityhide YES\r\ncalloptions no:3 s\r\nbogus\r\n",
      s);
  // A statement's trace holds the keyword number, the word and the table's name for that number.
  // An unknown word shows -1 and empty brackets, as keyword_name(-1) is empty, and is traced
  // before its error is logged.
  std::vector<std::string> expected = {
      kReading,
      ">-  1 callname (callname) Option [Caller Name] Clr [lgreen] on [blue] [blink]",
      ">- 89 bbsname (bbsname) BBS Name [My BBS]",
      ">- 90 cityhide (cityhide) CityHide? [yes]",
      ">- 74 calloptions (calloptions)",
      ">- Op [no:3] ",
      ">- Op [s:0]  Space 0",
      ">- -1 bogus ()",
      "!Error control file inconsistant @ line 5, token bogus"};
  EXPECT_EQ(o.log, expected);

  // At the usual level the trace is left out.
  Outcome quiet = read("bbsname My_BBS\r\n", s, {}, 5);
  EXPECT_EQ(quiet.log, std::vector<std::string>{kReading});
}

// One run names every mistake, each once, with the file and line it is on:
// the rest of a broken statement is passed over up to a line that begins
// with a statement.
TEST_F(ControlFileTest, EveryMistakeIsNamedInOneRead) {
  Settings s = start_settings();
  Outcome o = read(
      "bbsnme The_BBS\r\n"       // 1: a misspelt keyword; its value is no mistake
      "lines 4\r\n"
      "callbbs yelow on blue\r\n"  // 3
      "calltitle white on\r\n"     // 4: the colour after ON is missing ...
      "usageaxis lred\r\n"         // 5: ... and this statement is read all the same
      "#include a.ctl\r\n"
      "timeout 3 bogus 4\r\n"      // 7
      "usagelines 9\r\n",
      s, {{"a.ctl", "namemask X\r\nlines 4\r\ncallname Name purple\r\n"}});
  EXPECT_EQ(o.result.errors,
            (std::vector<std::string>{"velmor.ctl line 1: unknown word [bbsnme]",
                                      "velmor.ctl line 3: [yelow] is not a colour",
                                      "velmor.ctl line 5: [usageaxis] after ON is not a colour",
                                      "a.ctl line 3: [purple] is not a colour",
                                      "velmor.ctl line 7: unknown word [bogus]"}));
  EXPECT_EQ(errors_text(o.result),
            "velmor.ctl line 1: unknown word [bbsnme]; velmor.ctl line 3: [yelow] is not a "
            "colour; velmor.ctl line 5: [usageaxis] after ON is not a colour; a.ctl line 3: "
            "[purple] is not a colour; velmor.ctl line 7: unknown word [bogus]");
  // The blank after \xFE ends the hex escape; a letter from A to F directly behind it would be
  // read as part of the number.
  EXPECT_EQ(o.err,
            "\xFE Error, VELMOR.CTL inconsistant!  Line=[1], TokenError=[bbsnme]\n"
            "\xFE Error, token not a colour? [yelow]\n"
            "\xFE Error, expecting a colour after ON. [usageaxis]\n"
            "\xFE Error, token not a colour? [purple]\n"
            "\xFE Error, VELMOR.CTL inconsistant!  Line=[7], TokenError=[bogus]\n");
  EXPECT_EQ(s.lines, 4);
  EXPECT_EQ(s.colours[colour::usageaxis], 12);
  // A statement ahead of a mistake on the same line still counts.
  EXPECT_EQ(s.timeout, 3);
  EXPECT_EQ(s.usagelines, 9);
  EXPECT_EQ(text_of(s.namemask), "X");

  // A clean file has none.
  EXPECT_TRUE(read("lines 2\r\n", s).result.errors.empty());
}

// Progress follows the screen switch; errors are shown whatever it says.
TEST_F(ControlFileTest, ProgressFollowsTheScreenSwitchErrorsDoNot) {
  Settings s;
  Outcome o = read("#include a.ctl bogus", s, {{"a.ctl", ""}});
  EXPECT_EQ(o.out, "\xFE Reading configuration ...\n\xFE Including [a.ctl] ...\n");
  EXPECT_EQ(o.err, "\xFE Error, VELMOR.CTL inconsistant!  Line=[1], TokenError=[bogus]\n");

  screen_output = false;
  o = read("#include a.ctl bogus", s, {{"a.ctl", ""}});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "\xFE Error, VELMOR.CTL inconsistant!  Line=[1], TokenError=[bogus]\n");
  EXPECT_EQ(events(o.log).back(), "!Error control file inconsistant @ line 1, token bogus");
}

TEST_F(ControlFileTest, MissingControlFileIsOnlyLogged) {
  Settings s = start_settings();
  Outcome o = read_path("absent.ctl", s);
  EXPECT_EQ(events(o.log),
            (std::vector<std::string>{kReading, "!Error reading control file absent.ctl"}));
  // A missing include file, by contrast, is named on standard error.
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(text_of(s.bbsname), "Old Board");
}

TEST_F(ControlFileTest, KeywordTableNumbers) {
  // Values elsewhere agree with these numbers: a colour is its number less 56 (white: 71 - 56 =
  // 15), a level its number less 77 (hidden: 88 - 77 = 11). A word inserted in the middle would
  // shift those behind it. The lookup does not lower its argument, so CALLNO is not found.
  const std::vector<std::pair<const char*, int>> words = {
      {"callno", 0},        {"callnewuser", 27}, {"repbbs", 28},      {"usagebbs", 37},
      {"pressenter", 48},   {"repfromdate", 55}, {"black", 56},       {"white", 71},
      {"on", 72},           {"blink", 73},       {"calloptions", 74}, {"twit", 75},
      {"disgrace", 77},     {"hidden", 88},      {"bbsname", 89},     {"callerlines", 120},
      {"usagehrs", 135},    {"#include", 136},   {"no", 137},         {"s", 151},
      {"drops", 157},       {"callerlog", 158},  {"CALLNO", -1},      {"", -1},            {"bogus", -1}};
  for (const auto& [word, number] : words) EXPECT_EQ(keyword_number(word), number) << word;
  EXPECT_EQ(keyword_name(136), "#include");
  EXPECT_EQ(keyword_name(-1), "");
  EXPECT_EQ(keyword_name(kKeywordCount), "");
}

// The sample control files shipped for system operators, the general one
// and the one for Maximus for Linux, must read cleanly and give readable
// reports.
TEST_F(ControlFileTest, SampleControlFilesReadCleanly) {
  for (const char* example : {"examples/velmor.ctl", "examples/maximus/velmor.ctl"}) {
    SCOPED_TRACE(example);
    Settings s;
    settings_reset_main(s, Stamp{});
    Outcome o = read_path(test::source_dir() + "/" + example, s);
    EXPECT_EQ(events(o.log), std::vector<std::string>{kReading});
    EXPECT_EQ(o.err, "");

    EXPECT_FALSE(text_of(s.bbsname).empty());
    for (int i = 0; i < kColourCount; ++i) {
      int attr = s.colours[static_cast<size_t>(i)];
      // Equal text and background would be invisible. The mask 0x07 leaves out the blink bit:
      // white blink, 143, compares 15 with 0. A foreground of 8 or more cannot equal a background,
      // which is at most 7.
      EXPECT_NE(attr & 0x0F, (attr >> 4) & 0x07) << "colour " << i << " cannot be read";
    }
    for (int k = 0; k < kColumnKinds; ++k)
      EXPECT_FALSE(text_of(s.calllabel[k]).empty()) << "label of column kind " << k + 1;
    for (int p = 0; p < 14; ++p)
      EXPECT_FALSE(text_of(s.privname[p]).empty()) << "name of level " << p - 2;

    // The callers report fits the screen with its frame and shadow.
    int width = 0;
    // The sum follows the encoding of the list: 0 ends it, a negative entry is a gap, and a
    // positive one looks up the width of its kind, whose sign sets only the alignment. Entries 1,
    // -2, 2, 0 with widths -3 and 20 make 3 + 2 + 20 = 25.
    for (int32_t entry : s.calloptions) {
      if (entry == 0) break;
      int32_t w = entry < 0 ? -entry : s.callwidth[static_cast<size_t>(entry - 1)];
      width += w < 0 ? -w : w;
    }
    // The lower bound catches a list that ends early, or columns left without a width, which add
    // 0.
    EXPECT_GT(width, 40);
    EXPECT_LE(width, 75);

    // The hour axis closes the usage graph's frame.
    EXPECT_EQ(text_of(s.usagehrs).size(), 70u);
    EXPECT_GE(s.timeout, 1);
    EXPECT_GE(s.usagelines, 5);
    EXPECT_LE(s.usagelines, 50);

    // Every rule is set: nobody is left out or masked unless the file says so.
    EXPECT_EQ(s.callprivilnolista.level, kPrivHidden);
    EXPECT_EQ(s.callprivilnolistb.level, kPrivTwit);
    EXPECT_EQ(s.repprivilnolista.level, kPrivHidden);
    EXPECT_EQ(s.repprivilnolistb.level, kPrivTwit);
    EXPECT_EQ(s.callprivilshowrealname.level, kPrivSysop);

    // Maximus for Linux ships with aliases on: the lists show them too.
    if (std::string(example).find("maximus") != std::string::npos) {
      EXPECT_TRUE(s.call(kUseAlias));
      EXPECT_TRUE(s.rep(kUseAlias));
    }
  }
}

}  // namespace
}  // namespace velmor
