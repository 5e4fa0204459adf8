// The statistics as JSON (letter J), through the built program: nothing the
// display files withhold from an unprivileged caller is in the JSON, and its
// figures are those of the display files of the same run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
      caller.line = 1;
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

// A name is data: in the JSON it is a plain string, never markup (names
// are cut to 20 characters, as every list shows them).
TEST(StatsJsonProgramTest, NamesAreStringsOfUtf8) {
  test::UserSpec odd = person("<b onclick=alert(1)>", 2, 12);
  odd.city = "\"Smith\" & Sons' \x84rebro";  // CP437 0x84: a-umlaut
  JsonBbs bbs("", {odd});
  ASSERT_EQ(bbs.result().exit_code, 0) << bbs.result().err;
  Json j = bbs.json();
  const Json& caller = j["callers"]["today"]["callers"][0];
  EXPECT_EQ(caller["name"], "<b onclick=alert(1)>");
  EXPECT_EQ(caller["city"], "\"Smith\" & Sons' \xC3\xA4rebro");
}

}  // namespace
}  // namespace velmor
