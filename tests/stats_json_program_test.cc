// The statistics as JSON (letter J), through the built program: nothing the
// display files withhold from an unprivileged caller is in the JSON, and its
// figures are those of the display files of the same run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/caller_list.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"
#include "view/viewer.h"

namespace velmor {
namespace {

using Json = nlohmann::json;

// Every rule matches only users holding key X, whom nobody holds: everyone
// is listed until a case says otherwise. Later lines of a case replace these.
constexpr char kBaseControl[] =
    "bbsname Privacy_BBS lines 1 timeout 0 lastcallers 10 callerlines 0\n"
    "calloptions no:3 name:20 city:16 calls:-5\n"
    "callprivilnolista /x callprivilnolistb /x callprivilmaskeda /x callprivilmaskedb /x\n"
    "callprivilhidden /x callprivilnewb /x callprivilshowrealname hidden\n"
    "repprivilnolista /x repprivilnolistb /x repprivilmaskeda /x repprivilmaskedb /x\n"
    "repprivilhidden /x repprivilshowrealname hidden\n"
    "callusenamemask yes repusenamemask yes namemask Masked_Name citymask Far_Away\n"
    "calllistnewusers yes replistnewusers yes\n";

test::UserSpec person(const char* name, int priv, int calls) {
  test::UserSpec u;
  u.name = name;
  u.city = "Secret Town";
  u.priv = priv;
  u.calls = calls;
  u.onfor = 20;
  return u;
}

// A BBS of one control file, a user file (the sysop first, then the users)
// and today's list of the same users' calls; letters R T A J over it.
class JsonBbs {
 public:
  JsonBbs(const std::string& control, const std::vector<test::UserSpec>& users) {
    test::write_file(dir_.file("velmor.ctl"), std::string(kBaseControl) + control + "\n");
    std::string user_file = test::encode_user(test::make_user(person("The Sysop", 10, 999)));
    std::string today;
    int minute = 0;
    for (test::UserSpec u : users) {
      user_file += test::encode_user(test::make_user(u));
      u.hour = 9;
      u.minute = minute++;
      MaxUser caller = test::make_user(u);
      if (caller.line == 0) caller.line = 1;
      today += test::encode_user(caller);
    }
    test::write_file(dir_.file("USER.BBS"), user_file);
    test::write_file(dir_.file(kTodayFile), today);
    test::write_file(dir_.file(kLastCallersFile), today);
    result_ = test::run_program_at("2026-12-16 12:00:00", dir_.path(),
                                   {"RATYUONIJ", "maint", "USER.BBS", "./", "/x"});
  }
  const test::RunResult& result() const { return result_; }
  std::string json_text() const { return test::read_file(dir_.file("vl_stats.json")); }
  std::string script_text() const { return test::read_file(dir_.file("vl_stats.js")); }
  Json json() const { return Json::parse(json_text()); }
  // A display file as an unprivileged caller sees it, as UTF-8 text.
  std::string seen(const char* report) const {
    return run_viewer({"--text", "--priv", "normal", dir_.file(report)}, false).out;
  }
  // Every display file of the run, as an unprivileged caller sees them.
  std::string seen_all() const {
    std::string all;
    for (const char* r : {"vl_today.bbs", "vl_lastc.bbs", "vl_kuls.bbs", "vl_kdls.bbs",
                          "vl_calls.bbs", "vl_wrati.bbs", "vl_brati.bbs"})
      if (test::exists(dir_.file(r))) all += seen(r);
    return all;
  }
  std::string file(const char* name) const { return dir_.file(name); }

 private:
  test::BbsDir dir_;
  test::RunResult result_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each rule that leaves a user out, masks him or shows another name: what
// the unprivileged caller does not see of him is nowhere in the JSON, and
// what he does see is there.
TEST(StatsJsonProgramTest, WithholdsWhatTheDisplayFilesWithhold) {
  test::UserSpec shy = person("Shy Sid", 2, 40);
  shy.userflags = 0x10;  // asks to be hidden from lists
  test::UserSpec aliased = person("Alias Real Al", 2, 30);
  aliased.alias = "Zorro";
  test::UserSpec sue = person("Sysop Sue", 10, 50);
  test::UserSpec lou = person("Limited Lou", 1, 20);
  test::UserSpec ned = person("Newbie Ned", 2, 1);
  struct Case {
    const char* what;
    std::string control;
    test::UserSpec user;
    std::vector<std::string> visible;
    std::vector<std::string> withheld;
  } cases[] = {
      {"hidden flag, hidden names used",
       "callprivilhidden normal repprivilhidden normal callusehiddennames yes "
       "repusehiddennames yes cityhide yes",
       shy, {"Masked Name", "Far Away"}, {"Shy Sid", "Secret Town"}},
      {"hidden flag, hidden names not used", "callprivilhidden normal repprivilhidden normal",
       shy, {"Shy Sid", "Secret Town"}, {}},
      {"left out at or above", "callprivilnolista sysop repprivilnolista sysop", sue, {},
       {"Sysop Sue", "Secret Town"}},
      {"left out below", "callprivilnolistb normal repprivilnolistb normal", lou, {},
       {"Limited Lou", "Secret Town"}},
      {"masked at or above", "callprivilmaskeda sysop repprivilmaskeda sysop cityhide yes", sue,
       {"Masked Name", "Far Away"}, {"Sysop Sue", "Secret Town"}},
      {"masked below", "callprivilmaskedb normal repprivilmaskedb normal cityhide yes", lou,
       {"Masked Name", "Far Away"}, {"Limited Lou", "Secret Town"}},
      {"masked without a name mask",
       "callprivilmaskeda sysop repprivilmaskeda sysop callusenamemask no repusenamemask no", sue,
       {}, {"Sysop Sue", "Secret Town"}},
      {"alias", "callusealias yes repusealias yes", aliased, {"Zorro"}, {"Alias Real Al"}},
      // The real name shows only to callers of the rule's privilege.
      {"alias with the real-name rule",
       "callusealias yes repusealias yes callprivilshowrealname sysop "
       "repprivilshowrealname sysop",
       aliased, {"Zorro"}, {"Alias Real Al"}},
      {"new user not listed", "calllistnewusers no replistnewusers no", ned, {},
       {"Newbie Ned", "Secret Town"}},
      {"new user listed under the new-user mask",
       "callmasknewusers yes newusermask New_Caller replistnewusers no", ned, {"New Caller"},
       {"Newbie Ned"}},
      {"new user listed", "", ned, {"Newbie Ned"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::UserSpec plain = person("Plain Pat", 2, 10);
    plain.city = "Open Town";
    JsonBbs bbs(c.control, {plain, c.user});
    ASSERT_EQ(bbs.result().exit_code, 0) << bbs.result().err;
    std::string json = bbs.json_text();
    std::string displays = bbs.seen_all();
    ASSERT_TRUE(contains(displays, "Plain Pat"));
    ASSERT_TRUE(contains(json, "Plain Pat"));
    for (const std::string& w : c.withheld) {
      EXPECT_FALSE(contains(displays, w)) << w << " in the display files";
      EXPECT_FALSE(contains(json, w)) << w << " in the JSON";
    }
    for (const std::string& v : c.visible) {
      EXPECT_TRUE(contains(displays, v)) << v << " not in the display files";
      EXPECT_TRUE(contains(json, v)) << v << " not in the JSON";
    }
    // Nothing of a user beyond what the reports can show.
    for (const char* key : {"priv", "privilege", "keys", "flags", "real"})
      EXPECT_FALSE(contains(json, std::string("\"") + key)) << key;
  }
}

// A column of a case's calloptions: its word and its width, negative for a
// right-aligned one.
struct Column {
  const char* word;
  int width;
};

std::string calloptions(const std::vector<Column>& columns) {
  std::string line = "calloptions";
  for (const Column& c : columns) line += " " + std::string(c.word) + ":" + std::to_string(c.width);
  return line;
}

// A line of a callers report as the viewer shows it: the text between the
// borders that follow the given rule of the frame (1: the heading line, 2:
// the first row).
std::string line_after_rule(const std::string& seen, int rules) {
  const std::string side = "\xE2\x94\x82", tee = "\xE2\x94\x9C";
  size_t rule = seen.find(tee);
  while (--rules > 0 && rule != std::string::npos) rule = seen.find(tee, rule + 1);
  size_t open = rule == std::string::npos ? rule : seen.find(side, rule);
  if (open == std::string::npos) return "(no row)";
  open += side.size();
  return seen.substr(open, seen.find(side, open) - open);
}

// The row that a caller entry stands for: each column's cell padded to its
// width, blank where the entry has no key.
std::string row_of(const Json& entry, const std::vector<Column>& columns) {
  std::string row;
  for (const Column& c : columns) {
    std::string key = std::string(c.word) == "no" ? "number" : c.word;
    std::string text;
    if (entry.contains(key))
      text = entry[key].is_string() ? entry[key].get<std::string>() : entry[key].dump();
    size_t width = static_cast<size_t>(std::abs(c.width));
    std::string pad(text.size() < width ? width - text.size() : 0, ' ');
    row += c.width < 0 ? pad + text : text + pad;
  }
  return row;
}

// For each column, and for a masked caller with every column on: the
// caller's entry holds the cells of his row in the display file, as the
// row shows them to an unprivileged caller, and no key for a column the
// report does not show.
TEST(StatsJsonProgramTest, EachCallerHoldsTheCellsOfHisRow) {
  test::UserSpec carl = person("Carl Column", 2, 4321);
  carl.city = "Columbus Ohio Town";
  carl.line = 7;
  carl.baud = 14400;
  carl.second = 44;  // the log-on is at 9:00 (JsonBbs)
  carl.onfor = 125;
  carl.tdnkb = 123456;
  carl.dnkb = 789;
  carl.tupkb = 4567;
  // 78 wide: the viewer's 80 columns hold the row with its borders.
  const std::vector<Column> every = {
      {"no", -2},    {"name", 11},  {"city", 8},   {"line", -2}, {"baud", -5},
      {"baudk", -5}, {"time", -5},  {"onfor", -4}, {"calls", -4}, {"priv", 7},
      {"tdnkb", -6}, {"dnkb", -3},  {"tupkb", -4}, {"upkb", 1},   {"s", 1},
      {"baudo", -5}, {"wrote", 1},  {"nodls", 1},  {"nouls", 1},  {"leechs", 1},
      {"drops", 1}};
  struct Case {
    const char* what;
    std::vector<Column> columns;
    std::string control;
    int calls;
    const char* want;
  } cases[] = {
      {"no", {{"no", -3}}, "", 4321, R"({"number": 1})"},
      {"name, cut to its column", {{"name", 6}}, "", 4321,
       R"({"name": "Carl C", "masked": false, "new_user": false})"},
      {"city, cut to its column", {{"city", 8}}, "", 4321, R"({"city": "Columbus"})"},
      {"line", {{"line", -3}}, "", 4321, R"({"line": "7"})"},
      {"baud", {{"baud", -6}}, "", 4321, R"({"baud": "14.4k"})"},
      {"baudk", {{"baudk", -6}}, "", 4321, R"({"baudk": "14.4k"})"},
      {"baudo", {{"baudo", -6}}, "", 4321, R"({"baudo": "14400"})"},
      {"time, to the minute", {{"time", -6}}, "", 4321, R"({"time": "9:00a"})"},
      {"time, 24 hours", {{"time", -5}}, "use24hours yes", 4321, R"({"time": "09:00"})"},
      {"onfor", {{"onfor", -5}}, "", 4321, R"({"onfor": "2:05"})"},
      {"calls", {{"calls", -5}}, "", 4321, R"({"calls": "4321"})"},
      {"priv", {{"priv", 8}}, "normal Regular", 4321, R"({"priv": "Regular"})"},
      {"tdnkb, in megabytes where kilobytes do not fit", {{"tdnkb", -5}}, "", 4321,
       R"({"tdnkb": "120m"})"},
      {"dnkb", {{"dnkb", -5}}, "", 4321, R"({"dnkb": "789"})"},
      {"tupkb", {{"tupkb", -5}}, "", 4321, R"({"tupkb": "4567"})"},
      {"columns with nothing in their cells, and a gap",
       {{"upkb", 4}, {"s", 2}, {"wrote", 3}, {"nodls", 3}, {"nouls", 3}, {"leechs", 3},
        {"drops", 3}},
       "", 4321, "{}"},
      // Drawn as masked, not as new: that he is new is not shown.
      {"masked new user", {{"name", 20}}, "callprivilmaskeda normal", 1,
       R"({"name": "Masked Name", "masked": true, "new_user": false})"},
      {"masked, every column", every, "callprivilmaskeda normal cityhide yes normal Regular "
       "use24hours yes", 4321,
       R"({"number": 1, "name": "Masked Name", "masked": true, "new_user": false,
           "city": "Far Away", "line": "7", "baud": "14.4k", "baudk": "14.4k",
           "time": "09:00", "onfor": "2:05", "calls": "4321", "priv": "Regular",
           "tdnkb": "123456", "dnkb": "789", "tupkb": "4567", "baudo": "14400"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::UserSpec caller = carl;
    caller.calls = c.calls;
    JsonBbs bbs(calloptions(c.columns) + "\n" + c.control, {caller});
    ASSERT_EQ(bbs.result().exit_code, 0) << bbs.result().err;
    Json list = bbs.json()["callers"]["today"]["callers"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0], Json::parse(c.want));
    std::string seen = bbs.seen("vl_today.bbs");
    EXPECT_EQ(row_of(list[0], c.columns), line_after_rule(seen, 2)) << seen;
  }
}

// The lists' columns are those of the display files, left to right, under
// the sysop's headings cut to the width: a kind given twice is there twice
// (with the one width a kind has), and a gap, a column whose cells hold
// nothing and one of no width are not.
TEST(StatsJsonProgramTest, ColumnsAreThoseOfTheListsUnderTheSysopsHeadings) {
  JsonBbs bbs(calloptions({{"calls", -5}, {"s", 1}, {"name", 12}, {"upkb", 3}, {"city", 0},
                           {"no", -3}, {"name", 4}, {"baudo", -6}}) +
                  "\ncallname Handle_of_caller yellow callno # white callbaudo _ lcyan "
                  "callcalls Calls yellow callupkb UL_KB lblue",
              {person("Carl Column", 2, 12)});
  ASSERT_EQ(bbs.result().exit_code, 0) << bbs.result().err;
  EXPECT_EQ(bbs.json()["callers"]["columns"], Json::parse(R"([
      {"key": "calls", "label": "Calls"}, {"key": "name", "label": "Hand"},
      {"key": "number", "label": "#"}, {"key": "name", "label": "Hand"},
      {"key": "baudo", "label": ""}])"));
  std::string seen = bbs.seen("vl_today.bbs");
  EXPECT_EQ(line_after_rule(seen, 1), "Calls HandUL   #Hand      ") << seen;
}

// The JSON's figures are those the display files show: the top values and
// names, the callers, the statistics and the node report.
TEST(StatsJsonProgramTest, FiguresAgreeWithTheDisplayFiles) {
  std::vector<test::UserSpec> users;
  for (int i = 0; i < 5; ++i) {
    test::UserSpec u = person(("User " + std::string(1, static_cast<char>('A' + i))).c_str(), 2,
                              10 + 7 * i);
    u.onfor = 15 + 10 * i;
    u.dnkb = static_cast<uint32_t>(100 * i);
    users.push_back(u);
  }
  JsonBbs bbs("", users);
  ASSERT_EQ(bbs.result().exit_code, 0) << bbs.result().err;
  Json j = bbs.json();

  std::string calls = bbs.seen("vl_calls.bbs");
  ASSERT_EQ(j["top"]["calls"].size(), 5u);
  for (const Json& e : j["top"]["calls"]) {
    std::string line_start = std::to_string(e["place"].get<int>()) + " ";
    std::string value = std::to_string(e["value"].get<uint32_t>());
    bool found = false;
    for (size_t at = calls.find(e["name"].get<std::string>()); at != std::string::npos;
         at = calls.find(e["name"].get<std::string>(), at + 1)) {
      size_t end = calls.find('\n', at);
      found = found || calls.substr(at, end - at).find(value) != std::string::npos;
    }
    EXPECT_TRUE(found) << e.dump() << "\n" << calls;
  }

  std::string today = bbs.seen("vl_today.bbs");
  ASSERT_EQ(j["callers"]["today"]["callers"].size(), users.size());
  for (const Json& c : j["callers"]["today"]["callers"]) {
    EXPECT_TRUE(contains(today, c["name"].get<std::string>()));
    EXPECT_TRUE(contains(today, c["city"].get<std::string>()));
  }
  EXPECT_TRUE(j["callers"]["yesterday"].is_null());  // no list yet

  std::string stats = bbs.seen("vl_sys.bbs");
  const Json& s = j["statistics"];
  EXPECT_EQ(s["users"]["active"].get<int>(), 5);
  char total[32];
  std::snprintf(total, sizeof total, "%d", s["calls"]["total"].get<int>());
  EXPECT_TRUE(contains(stats, total)) << stats;

  std::string node = bbs.seen("vl_node.bbs");
  char figure[32];
  std::snprintf(figure, sizeof figure, " %3ld%%", j["nodes"]["nodes"][0]["average_percent"].get<long>());
  EXPECT_TRUE(contains(node, std::string(" Node  1 ") + figure)) << node;
  std::snprintf(figure, sizeof figure, " %3ld%%", j["nodes"]["system"]["peak_percent"].get<long>());
  EXPECT_TRUE(contains(node, std::string(" Overall ") + figure)) << node;
}

// The script is a second file of the same report: when it cannot be
// written the run says so and ends with an error, and the JSON is written.
TEST(StatsJsonProgramTest, AScriptThatCannotBeWrittenIsAnError) {
  test::BbsDir dir;
  test::write_file(dir.file("velmor.ctl"), kBaseControl);
  std::filesystem::create_directory(dir.file("vl_stats.js"));
  test::RunResult r = test::run_program_at("2026-12-16 12:00:00", dir.path(),
                                           {"J", "maint", "USER.BBS", "./", "/x"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(contains(r.err, "Cannot write report Statistics as JSON [./vl_stats.js]")) << r.err;
  EXPECT_EQ(Json::parse(test::read_file(dir.file("vl_stats.json")))["bbs"], "Privacy BBS");
}

// A name is data: in the JSON it is a plain string, never markup (names
// are cut to 20 characters, as every list shows them). The script holds
// the same text as the value of one global.
TEST(StatsJsonProgramTest, NamesAreStringsOfUtf8) {
  test::UserSpec odd = person("<b onclick=alert(1)>", 2, 12);
  odd.city = "\"Smith\" & \x84rebro";  // CP437 0x84: a-umlaut
  JsonBbs bbs("", {odd});
  ASSERT_EQ(bbs.result().exit_code, 0) << bbs.result().err;
  Json j = bbs.json();
  const Json& caller = j["callers"]["today"]["callers"][0];
  EXPECT_EQ(caller["name"], "<b onclick=alert(1)>");
  EXPECT_EQ(caller["city"], "\"Smith\" & \xC3\xA4rebro");
  std::string json = bbs.json_text();
  EXPECT_EQ(bbs.script_text(),
            "window.velmorStats = " + json.substr(0, json.size() - 1) + ";\n");
}

}  // namespace
}  // namespace velmor
