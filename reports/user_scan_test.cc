#include "reports/user_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "config/settings.h"
#include "platform/coding.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using test::read_file;
using test::ScopedTempDir;
using test::write_file;

// Values for one record, given by position with uploads before downloads, the reverse of
// worst_ratio and best_ratio. The default of 2 calls matters: a user with exactly 1 call counts as
// new and can be left out by the listing flags.
struct UserSpec {
  UserSpec(std::string name_, uint16_t calls_ = 2, uint32_t tupkb_ = 0, uint32_t tdnkb_ = 0,
           int16_t priv_ = 2, uint32_t keys_ = 0, uint8_t userflags_ = 0,
           std::string alias_ = "")
      : name(std::move(name_)), calls(calls_), tupkb(tupkb_), tdnkb(tdnkb_), priv(priv_),
        keys(keys_), userflags(userflags_), alias(std::move(alias_)) {}
  std::string name;
  uint16_t calls;
  uint32_t tupkb;
  uint32_t tdnkb;
  int16_t priv;
  uint32_t keys;
  uint8_t userflags;
  std::string alias;
};

// Lays the values out at their record offsets. The string starts as all NULs, so a short name is
// terminated and unset fields read as 0. The length byte is only stored: the result is
// kMaxUserSize bytes whatever `lenunits` says, and a test that wants shorter records must cut them
// itself.
std::string user_record(const UserSpec& u, uint8_t lenunits = 12) {
  std::string r(kMaxUserSize, '\0');
  auto* b = reinterpret_cast<uint8_t*>(r.data());
  // A name of 36 characters or more fills the field and leaves no NUL, which the decoder has to
  // cope with.
  std::memcpy(b + user_offset::name, u.name.data(), std::min<size_t>(u.name.size(), 36));
  std::memcpy(b + user_offset::alias, u.alias.data(), std::min<size_t>(u.alias.size(), 21));
  encode_u16(b + user_offset::calls, u.calls);
  b[user_offset::userflags] = u.userflags;
  encode_i16(b + user_offset::priv, u.priv);
  b[user_offset::lenunits] = lenunits;
  encode_u32(b + user_offset::keys, u.keys);
  encode_u32(b + user_offset::tupkb, u.tupkb);
  encode_u32(b + user_offset::tdnkb, u.tdnkb);
  return r;
}

// A user file: the first record only carries the record length.
std::string user_file(const std::vector<UserSpec>& users) {
  // The header gets the default 2 calls, so counting it by mistake would show up in the totals.
  std::string file = user_record({"Sysop header"});
  for (const UserSpec& u : users) file += user_record(u);
  return file;
}

constexpr uint32_t kKeyX = 1u << 31;

// Rules that nobody matches (nobody here holds key X): everyone is listed.
void list_everyone(Settings& s) {
  for (PrivRule* rule : {&s.repprivilnolista, &s.repprivilnolistb, &s.repprivilmaskeda,
                         &s.repprivilmaskedb, &s.repprivilhidden})
    *rule = PrivRule{kPrivNone, kKeyX};
  // With both flags on, masked users appear under the mask instead of being left out, and one-call
  // users are listed. Tests clear one flag to see the other behaviour.
  s.repflags = kUseNameMask | kListNewUsers;
  set_text(s.namemask, "********************");
}

class UserScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset must come first, or it would undo the rules that list_everyone sets.
    test::reset_process_state();
    list_everyone(settings());
  }
  void TearDown() override { test::reset_process_state(); }

  // Writes the contents as u0.bbs, u1.bbs and so on, and scans them in that order, so files[0]
  // holds the active users. Each call starts a new UserScan. That matters when a test changes
  // settings between two scans: ListingMemo does not include the settings in its key and would go
  // on giving the old decisions.
  UserScan scan_of(const std::vector<std::string>& files) {
    std::string list;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string path = dir.file("u" + std::to_string(i) + ".bbs");
      write_file(path, files[i]);
      list += (i ? ";" : "") + path;
    }
    UserScan scan;
    EXPECT_TRUE(read_user_files(list, scan));
    return scan;
  }

  ScopedTempDir dir;
};

// The texts of the filled places in rank order. Scanned users have at least their marker in front,
// so an empty text means a place still at its start value.
std::vector<std::string> shown_names(const TopTable& table) {
  std::vector<std::string> names;
  for (const TopEntry& e : table.places)
    if (e.shown[0] != '\0') names.emplace_back(e.shown);
  return names;
}

TEST_F(UserScanTest, TotalsCountEveryUserAndSplitActiveFromInactive) {
  // Calls add up to 10 + 1 + 5 = 16; the two headers would have made it 20.
  UserScan scan = scan_of({user_file({{"Ann", 10, 100, 200}, {"Bob", 1, 0, 0}}),
                           user_file({{"Old Carl", 5, 7, 9}})});
  EXPECT_EQ(scan.totals.active, 2u);
  EXPECT_EQ(scan.totals.inactive, 1u);
  EXPECT_EQ(scan.totals.calls, 16u);
  EXPECT_EQ(scan.totals.upkb, 107u);
  EXPECT_EQ(scan.totals.dnkb, 209u);
  // Old users carry "+", current ones a blank.
  EXPECT_EQ(shown_names(scan.calls), (std::vector<std::string>{" Ann", "+Old Carl", " Bob"}));
}

TEST_F(UserScanTest, RatiosOfZeroUploadsAndOfSmallDownloads) {
  // Leech has downloads only, Idle uploads only. In thousandths Leech's best ratio is 5 * 1000 / 1
  // = 5000 and Giver's is 1000 * 1000 / 3000 = 333.
  UserScan scan = scan_of({user_file({{"Leech", 2, 0, 5}, {"Giver", 2, 3000, 1000},
                                      {"Idle", 2, 50, 0}})});
  // Worst: 5 / 1 = 5; 1000 / 3000 = 0 and 0 never beat the starting 0.
  EXPECT_EQ(scan.worst.places[0].value, 5u);
  EXPECT_STREQ(scan.worst.places[0].shown, " Leech");
  EXPECT_EQ(scan.worst.places[1].value, 0u);
  EXPECT_STREQ(scan.worst.places[1].shown, "");
  // Best: 333 before 5000; no downloads, no place.
  EXPECT_EQ(scan.best.places[0].value, 333u);
  EXPECT_STREQ(scan.best.places[0].shown, " Giver");
  EXPECT_EQ(scan.best.places[1].value, 5000u);
  EXPECT_EQ(scan.best.places[2].value, kBestRatioStart);
  EXPECT_STREQ(scan.best.places[2].shown, "");
}

// A best ratio of 2^32 thousandths or more is held at the largest value:
// kept to its low 32 bits, a leech's 5,000,000:1 would read 705,032.704:1
// and rank among the best.
TEST(UserScanRatios, TruncatedQuotientHeldAtTheLargestValue) {
  // Downloads come first here. 2000 / 3 gives 666, so the quotient is cut, not rounded. The row
  // with both values at the maximum gives 1 and 1000, which fails if either is taken as signed.
  struct Case {
    uint32_t dn, up, worst, best;
  } cases[] = {
      {5, 0, 5, 5000},
      {1000, 3000, 0, 333},
      {2, 3, 0, 666},
      {7, 10, 0, 700},
      {4294967295u, 0, 4294967295u, 4294967295u},
      {5000000u, 1, 5000000u, 4294967295u},
      {4294967295u, 4294967295u, 1, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worst_ratio(c.dn, c.up), c.worst) << c.dn << "/" << c.up;
    EXPECT_EQ(best_ratio(c.dn, c.up), c.best) << c.dn << "/" << c.up;
  }
}

// The scan looks at a user's ratios only when it may beat a table; the
// tables must come out as the plain ranking of every user gives them.
TEST_F(UserScanTest, TablesMatchAPlainRankingOfEveryUser) {
  std::vector<UserSpec> users;
  uint32_t state = 7;
  // Unsigned arithmetic wraps at 2^32 by definition, so the fixed seed yields the same 400 users
  // in every run.
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  // Values next to the factor 1000 of the best ratio, and at 2^31 and 2^32 - 1, where a signed or
  // 32-bit product in the scan's early tests would go wrong.
  const uint32_t edges[] = {0, 1, 2, 3, 999, 1000, 1001, 4294967295u, 2147483648u};
  for (int i = 0; i < 400; ++i) {
    uint32_t a = next(), b = next();
    UserSpec u{"U" + std::to_string(i)};
    // 400 users share 50 possible values, so ties are certain and the order among equals is tested
    // too.
    u.calls = static_cast<uint16_t>(a % 50);
    u.tupkb = (a >> 8) % 4 == 0 ? edges[b % 9] : b % 5000;
    u.tdnkb = (a >> 12) % 4 == 0 ? edges[(b >> 8) % 9] : (b >> 8) % 20000;
    users.push_back(u);
  }
  UserScan scan = scan_of({user_file(users)});

  // Ranks every participating user by a full sort and compares all 20 places. `start` is what an
  // unfilled place holds, and `takes_part` drops users that the scan keeps out whatever their
  // value.
  auto expect_ranking = [&](const TopTable& table, auto value_of, auto takes_part, bool smallest,
                            uint32_t start, const char* what) {
    std::vector<std::pair<uint32_t, std::string>> ranked;
    for (const UserSpec& u : users)
      if (takes_part(u)) ranked.emplace_back(value_of(u), " " + u.name);
    // A stable sort keeps equal values in reading order, as top_insert does by placing a newcomer
    // below its equals.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& x, const auto& y) {
      return smallest ? x.first < y.first : x.first > y.first;
    });
    for (size_t p = 0; p < kTopPlaces; ++p) {
      // A value equal to `start` does not beat it, so a ratio of 0 leaves its place empty. The
      // list is sorted, so the places after it are empty as well.
      bool filled = p < ranked.size() && (smallest ? ranked[p].first < start
                                                   : ranked[p].first > start);
      SCOPED_TRACE(std::string(what) + " place " + std::to_string(p + 1));
      EXPECT_EQ(table.places[p].value, filled ? ranked[p].first : start);
      EXPECT_EQ(std::string(table.places[p].shown), filled ? ranked[p].second : "");
    }
  };
  auto always = [](const UserSpec&) { return true; };
  expect_ranking(scan.calls, [](const UserSpec& u) -> uint32_t { return u.calls; }, always,
                 false, 0, "calls");
  expect_ranking(scan.upload, [](const UserSpec& u) { return u.tupkb; }, always, false, 0, "up");
  expect_ranking(scan.download, [](const UserSpec& u) { return u.tdnkb; }, always, false, 0,
                 "down");
  expect_ranking(scan.worst, [](const UserSpec& u) { return worst_ratio(u.tdnkb, u.tupkb); },
                 always, false, 0, "worst");
  // Without the download condition, users with no downloads would have ratio 0 and take the top of
  // this smallest-first table.
  expect_ranking(scan.best, [](const UserSpec& u) { return best_ratio(u.tdnkb, u.tupkb); },
                 [](const UserSpec& u) { return u.tdnkb > 0; }, true, kBestRatioStart, "best");
}

TEST(TopInsert, EqualValuesKeepTheEarlierUserAhead) {
  TopTable table = new_top_table(0);
  for (int i = 1; i <= kTopPlaces; ++i) {
    std::string name = "u" + std::to_string(i);
    // Each 5 climbs past the zeros still in the table and stops below the fives already there, so
    // u1 to u20 end in order.
    top_insert(table, TopOrder::kGreatestFirst, 5, name, name, false);
  }
  // The table is full of fives, and an equal value does not beat place 20, so nothing is inserted.
  top_insert(table, TopOrder::kGreatestFirst, 5, "late", "late", false);
  EXPECT_STREQ(table.places[0].shown, "u1");
  EXPECT_STREQ(table.places[1].shown, "u2");
  EXPECT_STREQ(table.places[19].shown, "u20");

  top_insert(table, TopOrder::kGreatestFirst, 6, "big", "big real", true);
  EXPECT_STREQ(table.places[0].shown, "big");
  EXPECT_STREQ(table.places[0].real, "big real");
  EXPECT_TRUE(table.places[0].masked);
  EXPECT_STREQ(table.places[1].shown, "u1");
  EXPECT_STREQ(table.places[19].shown, "u19");  // u20 fell out

  TopTable best = new_top_table(kBestRatioStart);
  top_insert(best, TopOrder::kSmallestFirst, 500, "a", "a", false);
  top_insert(best, TopOrder::kSmallestFirst, 500, "b", "b", false);
  top_insert(best, TopOrder::kSmallestFirst, 100, "c", "c", false);
  EXPECT_EQ(shown_names(best), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(UserScanTest, NewUsersAreCountedButListedOnlyWhenAllowed) {
  // The complement is computed as an int, hence the cast back to the width of the flags.
  settings().repflags &= static_cast<uint16_t>(~kListNewUsers);
  // Newbie would lead the upload and download tables with 50 and 60. Regular's 1 / 1 gives ratios
  // 1 and 1000, enough to enter both ratio tables, so one expected list serves all five.
  UserScan scan = scan_of({user_file({{"Newbie", 1, 50, 60}, {"Regular", 3, 1, 1}})});
  EXPECT_EQ(scan.totals.active, 2u);
  EXPECT_EQ(scan.totals.calls, 4u);
  EXPECT_EQ(scan.totals.upkb, 51u);
  for (const TopTable* t : {&scan.calls, &scan.upload, &scan.download, &scan.worst, &scan.best})
    EXPECT_EQ(shown_names(*t), (std::vector<std::string>{" Regular"}));
}

TEST_F(UserScanTest, MaskedUsersShowTheMaskOrAreLeftOut) {
  settings().repprivilmaskeda = PrivRule{kPrivSysop, 0};
  std::vector<UserSpec> users{{"Sysop Sam", 9, 0, 0, kPrivSysop}, {"Normal Ned", 3}};
  UserScan scan = scan_of({user_file(users)});
  const TopEntry& top = scan.calls.places[0];
  EXPECT_STREQ(top.shown, " *******************");  // marker and mask, 20 in all
  EXPECT_STREQ(top.real, " Sysop Sam");
  EXPECT_TRUE(top.masked);
  EXPECT_FALSE(scan.calls.places[1].masked);

  // Without the mask flag a masked user is left out of the tables, yet the totals still include
  // him: 9 + 3 = 12 calls.
  settings().repflags &= static_cast<uint16_t>(~kUseNameMask);
  scan = scan_of({user_file(users)});
  EXPECT_EQ(shown_names(scan.calls), (std::vector<std::string>{" Normal Ned"}));
  EXPECT_EQ(scan.totals.calls, 12u);
}

TEST_F(UserScanTest, RankUserFollowsTheListingRules) {
  Settings& s = settings();
  s.repflags |= kUseAlias | kUseHiddenNames;
  s.repprivilnolistb = PrivRule{0, 0};  // twits and below are left out
  s.repprivilhidden = PrivRule{kPrivNone, 0};
  // The specs are positional: calls, uploads, downloads, privilege, keys, flags, alias. The hidden
  // rule is in force for every case, but only Shy carries the hide flag and gets the mask.
  struct Case {
    const char* what;
    UserSpec user;
    Listing listing;
    const char* shown;
  } cases[] = {
      {"alias shown", {"Real Name", 3, 0, 0, 2, 0, 0, "Ali"}, Listing::kShown, "+Ali"},
      {"one-letter alias ignored", {"Real Name", 3, 0, 0, 2, 0, 0, "A"}, Listing::kShown,
       "+Real Name"},
      {"below the level (signed)", {"Twit", 3, 0, 0, kPrivTwit}, Listing::kLeftOut, ""},
      {"hidden", {"Shy", 3, 0, 0, 2, 0, kHideFlag}, Listing::kMasked, "+*******************"},
  };
  for (const Case& c : cases) {
    MaxUser user;
    std::string bytes = user_record(c.user);
    // rank_user needs the names as well as the rank fields, so the whole record is decoded.
    decode_max_user(reinterpret_cast<const uint8_t*>(bytes.data()), user);
    TopEntry entry;
    EXPECT_EQ(rank_user(user, '+', entry), c.listing) << c.what;
    // A left-out user's entry is not filled, so its texts have nothing to compare. For the others
    // the real text holds the name even where the alias is shown.
    if (c.listing != Listing::kLeftOut) {
      EXPECT_STREQ(entry.shown, c.shown) << c.what;
      EXPECT_EQ(std::string(entry.real), "+" + c.user.name) << c.what;
    }
  }
}

TEST_F(UserScanTest, TextsStayWithinTheirFields) {
  // Name and alias fill their fields without a NUL; the bytes after them
  // (city, the rest of the record) must not leak into the lists.
  std::string record = user_record({"", 4});
  std::memset(record.data() + user_offset::name, 'N', 36);
  std::memset(record.data() + user_offset::city, 'C', 36);
  std::memset(record.data() + user_offset::alias, 'A', 21);
  std::memset(record.data() + 93, 'Z', 35);
  std::string file = user_record({"Header"}) + record;

  UserScan scan = scan_of({file});
  // The marker takes one of the 20 characters, which leaves 19 for the name.
  EXPECT_EQ(std::string(scan.calls.places[0].shown), " " + std::string(19, 'N'));
  EXPECT_EQ(std::string(scan.calls.places[0].real), " " + std::string(19, 'N'));

  settings().repflags |= kUseAlias;
  scan = scan_of({file});
  EXPECT_EQ(std::string(scan.calls.places[0].shown), " " + std::string(19, 'A'));
}

TEST(UserRecordLength, ComesFromTheFirstRecord) {
  uint8_t record[kMaxUserSize] = {};
  record[user_offset::lenunits] = 12;
  // A unit is 20 bytes: 12 gives 240 and 255 gives 5100. A length byte of 0 is a case of its own
  // and gives 180.
  EXPECT_EQ(user_record_length(record, kMaxUserSize), 240u);
  // 162 bytes are just enough to include the length byte; with 161 it is out of reach.
  EXPECT_EQ(user_record_length(record, 162), 240u);
  record[user_offset::lenunits] = 0;
  EXPECT_EQ(user_record_length(record, kMaxUserSize), 180u);
  record[user_offset::lenunits] = 255;
  EXPECT_EQ(user_record_length(record, kMaxUserSize), 5100u);
  // Too short to hold the length byte: whole records.
  record[user_offset::lenunits] = 1;
  EXPECT_EQ(user_record_length(record, 161), 240u);
  EXPECT_EQ(user_record_length(nullptr, 0), 240u);
}

TEST_F(UserScanTest, ShortFilesAndShortLastRecords) {
  // Shorter than the length byte: nothing but the first record.
  UserScan scan = scan_of({std::string(161, 'x')});
  EXPECT_EQ(scan.totals.active, 0u);

  // 180-byte records: 1 header + 2 users.
  std::string file;
  // A length byte of 0 makes the reader step by 180, so each record is cut to that size to match.
  for (auto* name : {"Header", "One", "Two"}) file += user_record({name, 3, 1, 1}, 0).substr(0, 180);
  scan = scan_of({file});
  EXPECT_EQ(scan.totals.active, 2u);

  // The last record holds only 130 bytes: its calls are its own, its
  // uploads those of the record before.
  file = user_file({{"A", 2, 70, 0}, {"B", 3, 80, 0}});
  // The cut removes the 999 uploads from the file. The reader's buffer still holds B's bytes past
  // the first 130, so B's 80 is counted twice.
  file += user_record({"C", 4, 999, 0}).substr(0, 130);
  scan = scan_of({file});
  EXPECT_EQ(scan.totals.active, 3u);
  EXPECT_EQ(scan.totals.calls, 9u);
  EXPECT_EQ(scan.totals.upkb, 70u + 80u + 80u);
}

class ScanUserFilesTest : public UserScanTest {
 protected:
  // Ends in a slash because file names are appended to it directly.
  std::string report_dir() const { return dir.path() + "/out/"; }
  void SetUp() override {
    // The base SetUp resets the settings, so the values below must be set after it.
    UserScanTest::SetUp();
    std::filesystem::create_directory(report_dir());
    settings().timeout = 0;
    // -1 marks a first run: the next completed scan saves its totals as the baseline.
    settings().basecalls = -1;
    // A fixed clock lets a test compare a stamp made during the scan with one it takes itself. The
    // plus turns the lambda into a plain function pointer.
    set_clock_source(+[]() -> time_t { return 1700000000; });
  }
  std::string write_users(const std::string& name, const std::vector<UserSpec>& users) {
    write_file(dir.file(name), user_file(users));
    return dir.file(name);
  }
  std::vector<std::string> reports() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(report_dir()))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the result comparable with kAllReports, which
    // must stay in alphabetical order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

const std::vector<std::string> kAllReports{"vl_brati.bbs", "vl_calls.bbs", "vl_kdls.bbs",
                                           "vl_kuls.bbs",  "vl_sys.bbs",   "vl_wrati.bbs"};

TEST_F(ScanUserFilesTest, AnUnopenableFileWritesNoReport) {
  std::string first = write_users("USER.BBS", {{"Ann", 3, 1, 1}});
  // Ann is read before the missing file stops the scan, but reports and baseline are written only
  // once every file has been read.
  scan_user_files(first + ";" + dir.file("missing.bbs"), report_dir(), settings().lastrun);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(settings().basecalls, -1);
  EXPECT_EQ(settings().statsfrom.day, 0);
}

// No user read: zeros would replace the lists and bring the baseline down
// to nothing, so the reports and the baseline stay as they were.
TEST_F(ScanUserFilesTest, NoUsersWriteNoReportAndKeepTheBaseline) {
  settings().basecalls = 500;
  write_file(dir.file("EMPTY.BBS"), "");
  for (std::string list : {std::string(";;"), dir.file("EMPTY.BBS")}) {
    SCOPED_TRACE(list);
    scan_user_files(list, report_dir(), settings().lastrun);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(settings().basecalls, 500);
  }
}

// Only the first record (a new BBS's sysop, or a damaged file): a report
// not on file yet is written saying so; one on file is not replaced, and
// the baseline is not touched.
TEST_F(ScanUserFilesTest, OnlyTheFirstRecordWritesTheMissingReportsSayingSo) {
  const std::string kept = "an earlier report\r\n";
  write_file(report_dir() + "vl_calls.bbs", kept);
  scan_user_files(write_users("ONE.BBS", {}), report_dir(), settings().lastrun);
  EXPECT_EQ(reports(), kAllReports);
  EXPECT_EQ(read_file(report_dir() + "vl_calls.bbs"), kept);
  for (const char* name : {"vl_brati.bbs", "vl_kdls.bbs", "vl_kuls.bbs", "vl_sys.bbs",
                           "vl_wrati.bbs"}) {
    std::string report = read_file(report_dir() + name);
    EXPECT_EQ(report.substr(0, 1), "\x0C") << name;
    EXPECT_NE(report.find(" No users to list yet."), std::string::npos) << name;
  }
  EXPECT_EQ(settings().basecalls, -1);
  EXPECT_EQ(settings().statsfrom.day, 0);
}

TEST_F(ScanUserFilesTest, TheBaselineStartsAtTheFirstScanAndFollowsDeletedUsers) {
  std::string path = write_users("USER.BBS", {{"Ann", 30, 100, 400}, {"Bob", 20, 50, 600}});
  // The -1 from SetUp makes this the first run, so the sums become the baseline: 30 + 20 calls,
  // 100 + 50 uploads, 400 + 600 downloads.
  scan_user_files(path, report_dir(), settings().lastrun);
  EXPECT_EQ(reports(), kAllReports);
  Settings& s = settings();
  EXPECT_EQ(s.basecalls, 50);
  EXPECT_EQ(s.baseupkb, 150u);
  EXPECT_EQ(s.basednkb, 1000u);
  Stamp then = stamp_now();
  EXPECT_EQ(s.statsfrom.day, then.day);
  EXPECT_EQ(s.statsfrom.secs, then.secs);

  // Later: Bob has gone, Ann has called again.
  s.statsfrom = Stamp{700000, 5};
  write_users("USER.BBS", {{"Ann", 32, 100, 900}});
  // All three totals fell below the baseline (32 < 50, 100 < 150, 900 < 1000), so each is lowered
  // to the new total.
  scan_user_files(path, report_dir(), settings().lastrun);
  EXPECT_EQ(s.basecalls, 32);
  EXPECT_EQ(s.baseupkb, 100u);
  EXPECT_EQ(s.basednkb, 900u);
  EXPECT_EQ(s.statsfrom.day, 700000);  // the statistics go on
  EXPECT_EQ(s.statsfrom.secs, 5);

  // Growth leaves the baseline where it is.
  write_users("USER.BBS", {{"Ann", 40, 200, 1000}});
  scan_user_files(path, report_dir(), settings().lastrun);
  EXPECT_EQ(s.basecalls, 32);
  EXPECT_EQ(s.baseupkb, 100u);
}

TEST_F(ScanUserFilesTest, OldUsersGoIntoTheReportsWithTheirMarker) {
  std::string now = write_users("USER.BBS", {{"Ann", 3, 1, 1}});
  std::string old = write_users("OLD.BBS", {{"Gone Gary", 300, 1, 1}});
  // The empty item between the semicolons is passed over, so OLD.BBS is the second file and its
  // user gets the "+".
  scan_user_files(now + ";;" + old, report_dir(), settings().lastrun);
  std::string calls = read_file(report_dir() + "vl_calls.bbs");
  EXPECT_NE(calls.find("+Gone Gary "), std::string::npos);
  EXPECT_NE(calls.find(" Ann "), std::string::npos);
  // 300 calls against 3 put the old user above the active one: rank does not depend on which file
  // a user came from.
  EXPECT_LT(calls.find("+Gone Gary"), calls.find(" Ann "));
}

}  // namespace
}  // namespace velmor
