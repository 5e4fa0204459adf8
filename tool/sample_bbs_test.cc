/*
 * Checks that made-up BBSs are consistent in themselves and that the files written from them read
 * back the same. Each test builds its BBS from small_options with a fixed seed, and those that
 * need files write them with write_sample_bbs into temporary folders. Most expected values come
 * from the SampleBbs in memory, so a test compares two views of the same data: records against
 * users, plan lines against calls, users before plus calls against users after. The lower bounds
 * on counts are tied to the seeds used here, so a change in the order of draws may break them.
 */
#include "tool/sample_bbs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "base/clock.h"
#include "formats/sqlite_user_base.h"
#include "formats/user_forms.h"
#include "platform/coding.h"
#include "tests/test_util.h"
#include "tool/sample_files.h"

namespace velmor {
namespace {

using test::read_file;
using test::ScopedTempDir;

// Only sizes and seed are set; the first day stays 2026-12-14 and the form packed, which the dates
// and file names expected below rely on.
SampleOptions small_options(uint64_t seed) {
  SampleOptions o;
  o.seed = seed;
  o.users = 200;
  o.old_users = 30;
  o.nodes = 3;
  o.days = 2;
  return o;
}

// For packed records only. A part of a record at the end is left out without an error, so the
// remainder has to be checked apart.
std::vector<MaxUser> decode_all(const std::string& bytes) {
  std::vector<MaxUser> users(bytes.size() / kMaxUserSize);
  for (size_t i = 0; i < users.size(); ++i) {
    decode_max_user(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kMaxUserSize, users[i]);
  }
  return users;
}

// Users as the program reads them back from a file of the form.
std::vector<MaxUser> read_back(const std::string& path, SampleForm form) {
  std::vector<MaxUser> users;
  if (form == SampleForm::kSqlite) {
    SqliteUserBase base;
    EXPECT_TRUE(base.open(path, 0)) << base.error();
    // The loop ends when next returns false, so the empty error after it tells the end of the
    // table from a failed read.
    for (MaxUser u; base.next(u);) users.push_back(u);
    EXPECT_EQ(base.error(), "");
    return users;
  }
  std::string bytes = read_file(path);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = form == SampleForm::kPadded ? kPaddedUserSize : kMaxUserSize;
  EXPECT_EQ(bytes.size() % size, 0u);
  // The form must also be recognisable from the bytes alone, without the file's name.
  EXPECT_EQ(user_file_form(b, bytes.size()),
            form == SampleForm::kPadded ? UserForm::kPadded : UserForm::kPacked);
  users.resize(bytes.size() / size);
  for (size_t i = 0; i < users.size(); ++i) {
    if (form == SampleForm::kPadded) {
      decode_padded_user(b + i * size, users[i]);
    } else {
      decode_max_user(b + i * size, users[i]);
    }
  }
  return users;
}

// Takes the expected privilege apart from `want`, since a SQLite base can give back another level
// than it was given. lenunits is not compared, as padded records carry a fixed one of their own.
void expect_same_user(const MaxUser& got, const MaxUser& want, int16_t priv) {
  EXPECT_STREQ(got.name, want.name);
  EXPECT_STREQ(got.city, want.city);
  EXPECT_STREQ(got.alias, want.alias);
  EXPECT_EQ(got.calls, want.calls);
  EXPECT_EQ(got.priv, priv);
  EXPECT_EQ(got.keys, want.keys);
  EXPECT_EQ(got.hidden(), want.hidden());
  EXPECT_EQ(got.tupkb, want.tupkb);
  EXPECT_EQ(got.tdnkb, want.tdnkb);
  EXPECT_EQ(got.dnkb, want.dnkb);
  EXPECT_EQ(got.onfor, want.onfor);
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.time, want.time);
}

// The program reads the same users and callers from every form; the SQLite
// base holds Maximus 3 privileges.
TEST(SampleBbs, EveryFormHoldsTheSameUsersAndCallers) {
  SampleOptions o = small_options(4);
  SampleBbs bbs = make_sample_bbs(o);
  for (SampleForm form : {SampleForm::kPacked, SampleForm::kPadded, SampleForm::kSqlite}) {
    SCOPED_TRACE(static_cast<int>(form));
    o.form = form;
    ScopedTempDir dir;
    std::string copied, error;
    ASSERT_TRUE(write_sample_bbs(bbs, o, dir.path(), {}, false, copied, error)) << error;
    for (auto [name, want] : {std::pair{user_file_name(form), &bbs.users},
                              std::pair{old_user_file_name(form), &bbs.old_users}}) {
      std::vector<MaxUser> got = read_back(dir.file(name), form);
      ASSERT_EQ(got.size(), want->size()) << name;
      for (size_t i = 0; i < got.size(); ++i) {
        int16_t priv = (*want)[i].priv;
        // Goes there and back: level 9 is stored as 90 and read as 8, level -1 as 0 and read as
        // -2.
        if (form == SampleForm::kSqlite) priv = priv_from_max3(max3_priv(priv));
        expect_same_user(got[i], (*want)[i], priv);
      }
    }
    // Last-user files: padded unless the BBS is a DOS or OS/2 one.
    std::string last = read_file(dir.file(last_user_name(bbs.calls.back().node, form)));
    ASSERT_EQ(last_user_form(static_cast<int64_t>(last.size())),
              form == SampleForm::kPacked ? UserForm::kPacked : UserForm::kPadded);
    MaxUser caller;
    if (form == SampleForm::kPacked) {
      ASSERT_EQ(last.size(), kMaxUserSize);
      decode_max_user(reinterpret_cast<const uint8_t*>(last.data()), caller);
    } else {
      ASSERT_EQ(last.size(), kPaddedUserSize);
      decode_padded_user(reinterpret_cast<const uint8_t*>(last.data()), caller);
    }
    // Last-user files hold the level itself in each form, the SQLite one included, so no mapping
    // applies here.
    expect_same_user(caller, bbs.calls.back().caller, bbs.calls.back().caller.priv);
  }
}

TEST(SampleBbs, Max3PrivilegesAreTheDefaultClasses) {
  // a1 and a2, which Maximus 3 lacks, take the class below them.
  struct Case {
    int16_t level;
    int64_t max3;
  } cases[] = {{-2, 0},  {-1, 0},  {0, 10},  {1, 20},   {2, 30},  {5, 60},
               {8, 90},  {9, 90},  {10, 100}, {11, 65535}};
  for (const auto& c : cases) {
    EXPECT_EQ(max3_priv(c.level), c.max3) << c.level;
    // Levels -1 and 9 share their class with -2 and 8, so the way back cannot return them.
    if (c.level != -1 && c.level != 9) {
      EXPECT_EQ(priv_from_max3(c.max3), c.level) << c.level;
    }
  }
}

TEST(SampleBbs, SameSeedSameFilesOtherSeedOtherFiles) {
  ScopedTempDir a, b, c;
  std::string copied, error;
  // Folders a and b share a seed and must match byte for byte; c differs in its seed alone.
  for (auto [dir, seed] : {std::pair{&a, 5}, std::pair{&b, 5}, std::pair{&c, 6}}) {
    SampleOptions o = small_options(static_cast<uint64_t>(seed));
    ASSERT_TRUE(write_sample_bbs(make_sample_bbs(o), o, dir->path(), {}, false, copied, error))
        << error;
  }
  for (const char* name : {"USER.BBS", "OLDUSER.BBS", "calls.plan", "LASTUS01.BBS"}) {
    EXPECT_EQ(read_file(a.file(name)), read_file(b.file(name))) << name;
    EXPECT_NE(read_file(a.file(name)), read_file(c.file(name))) << name;
  }
}

TEST(SampleBbs, UserFilesLookLikeTheBbsWroteThem) {
  SampleOptions o = small_options(1);
  ScopedTempDir dir;
  std::string copied, error;
  SampleBbs bbs = make_sample_bbs(o);
  // The only control file offered does not exist, so it is passed over and the run still succeeds.
  ASSERT_TRUE(write_sample_bbs(bbs, o, dir.path(), {dir.file("none.ctl")}, false, copied, error));
  EXPECT_EQ(copied, "");  // no control file to copy: none is written
  EXPECT_FALSE(test::exists(dir.file("velmor.ctl")));

  std::string bytes = read_file(dir.file("USER.BBS"));
  ASSERT_EQ(bytes.size() % kMaxUserSize, 0u);
  std::vector<MaxUser> users = decode_all(bytes);
  ASSERT_GT(users.size(), size_t(o.users));  // new users came on top
  EXPECT_EQ(static_cast<uint8_t>(bytes[user_offset::lenunits]), 12);
  EXPECT_EQ(users[0].priv, 10);  // the sysop comes first

  std::set<int> privs;
  std::set<std::string> names;
  int aliases = 0, hidden = 0, long_names = 0;
  for (const MaxUser& u : users) {
    privs.insert(u.priv);
    names.insert(u.name);
    aliases += u.alias[0] != '\0';
    hidden += u.hidden();
    long_names += std::string_view(u.name).size() > 20;
    EXPECT_GE(u.calls, 1);
  }
  EXPECT_EQ(names.size(), users.size());  // names are unique
  // These levels must turn up among some 200 users; the others need only lie within the range
  // tested next.
  for (int level : {-2, 0, 1, 2, 3, 5, 8, 10}) EXPECT_TRUE(privs.count(level)) << level;
  EXPECT_GE(*privs.begin(), -2);
  EXPECT_LE(*privs.rbegin(), 10);
  EXPECT_GT(aliases, 10);
  EXPECT_GT(hidden, 2);
  EXPECT_GT(long_names, 0);
  EXPECT_EQ(decode_all(read_file(dir.file("OLDUSER.BBS"))).size(), size_t(o.old_users));
}

TEST(SampleBbs, CallsFollowEachOtherAsOnARealBbs) {
  SampleOptions o = small_options(3);
  SampleBbs bbs = make_sample_bbs(o);
  const int32_t first = day_number(o.year, o.month, o.day);
  ASSERT_GT(bbs.calls.size(), 40u);
  int new_users = 0;
  std::map<std::string, const PlannedCall*> last_of_user;
  std::map<int, int64_t> node_free;  // node -> end of its last call, in seconds
  for (size_t i = 0; i < bbs.calls.size(); ++i) {
    const PlannedCall& c = bbs.calls[i];
    const MaxUser& u = c.caller;
    ASSERT_GE(c.node, 1);
    ASSERT_LE(c.node, o.nodes);
    ASSERT_GE(c.day, first);
    ASSERT_LT(c.day, first + o.days);
    if (i > 0) {
      const PlannedCall& p = bbs.calls[i - 1];
      ASSERT_GE(int64_t{c.day} * 86400 + c.logoff, int64_t{p.day} * 86400 + p.logoff);
    }
    // Log-on time + minutes online fits before the log-off of the same day.
    int logon = u.hour() * 3600 + u.minute() * 60 + (u.time & 0x1F) * 2;
    EXPECT_GT(u.onfor, 0);
    // Calls last at least 3 minutes and the log-off falls after the last one, so the seconds of
    // the log-on cannot turn the order round.
    EXPECT_LT(logon, c.logoff);
    uint16_t y = 0;
    uint8_t m = 0, d = 0;
    day_to_date(c.day, y, m, d);
    EXPECT_EQ(u.date, dos_date(y, m, d));
    // A node has one caller at a time.
    int64_t begin = int64_t{c.day} * 86400 + logon;
    // A node met for the first time reads as 0 here, so its first call is compared with no earlier
    // one.
    EXPECT_GE(begin, node_free[c.node]) << "node " << c.node;
    node_free[c.node] = int64_t{c.day} * 86400 + c.logoff;
    // Other users start with at least 2 calls, so 1 means the call that made the user.
    new_users += u.calls == 1;
    // A second call on a day carries the day's minutes so far, as Maximus
    // keeps them; the program subtracts the earlier call.
    auto seen = last_of_user.find(u.name);
    if (seen != last_of_user.end()) {
      const MaxUser& before = seen->second->caller;
      // The snapshots of one user must count up one by one; a missing or misplaced call would show
      // here.
      EXPECT_EQ(u.calls, before.calls + 1) << u.name;
      if (seen->second->day == c.day) {
        EXPECT_GT(u.onfor, before.onfor) << u.name;
      }
      EXPECT_GE(u.tdnkb, before.tdnkb);
    }
    last_of_user[u.name] = &c;
  }
  EXPECT_GT(new_users, 0);

  // The users before the first call and their calls make the users after.
  std::map<std::string, int> calls_of;
  // New users are not in first_users; for them ++ starts from the 0 that operator[] puts in.
  for (const MaxUser& u : bbs.first_users) calls_of[u.name] = u.calls;
  for (const PlannedCall& c : bbs.calls) ++calls_of[c.caller.name];
  ASSERT_EQ(bbs.first_users.size() + size_t(new_users), bbs.users.size());
  for (const MaxUser& u : bbs.users) EXPECT_EQ(calls_of[u.name], u.calls) << u.name;
}

TEST(SampleBbs, PlanAndLastUserFilesAgree) {
  SampleOptions o = small_options(9);
  SampleBbs bbs = make_sample_bbs(o);
  ScopedTempDir dir;
  std::string copied, error;
  std::string ctl = dir.file("my.ctl");
  test::write_file(ctl, "bbsname Sample\n");
  // The bbs folder does not exist yet and has to be made by the call; the control file lies
  // outside it.
  ASSERT_TRUE(write_sample_bbs(bbs, o, dir.path() + "/bbs", {ctl}, false, copied, error)) << error;
  EXPECT_EQ(copied, ctl);
  // The source has no lines entry, so one is added at its end with the number of nodes.
  EXPECT_EQ(read_file(dir.file("bbs/velmor.ctl")),
            "bbsname Sample\nlines " + std::to_string(o.nodes) + "\n");

  std::istringstream plan(read_file(dir.file("bbs/calls.plan")));
  std::string line, last_kind;
  std::vector<std::string> maints;
  std::map<int, std::string> last_file_of_node;
  size_t calls = 0;
  while (std::getline(plan, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string date, time, kind;
    in >> date >> time >> kind;
    last_kind = kind;
    if (kind == "maint") {
      maints.push_back(date + " " + time);
    } else if (kind == "call") {
      int node = 0;
      uint32_t speed = 0;
      std::string file;
      in >> node >> speed >> file;
      // Plan lines follow the order of bbs.calls. at() throws if the plan has more calls than the
      // BBS; the count after the loop catches fewer.
      const PlannedCall& c = bbs.calls.at(calls++);
      EXPECT_EQ(node, c.node);
      EXPECT_EQ(speed, c.speed);
      std::string bytes = read_file(dir.file("bbs/" + file));
      ASSERT_EQ(bytes.size(), kMaxUserSize) << file;
      EXPECT_EQ(decode_all(bytes)[0].name, std::string(c.caller.name));
      // Overwritten by each later call, so the node's latest file remains.
      last_file_of_node[node] = file;
    }
  }
  EXPECT_EQ(calls, bbs.calls.size());
  // Two days have one midnight between them, hence one nightly event, at 00:05 of the second day.
  EXPECT_EQ(maints, std::vector<std::string>{"2026-12-15 00:05:00"});
  EXPECT_EQ(last_kind, "report");
  for (const auto& [node, file] : last_file_of_node) {
    EXPECT_EQ(read_file(dir.file("bbs/" + last_user_name(node, o.form))),
              read_file(dir.file("bbs/" + file)));
  }
}

}  // namespace
}  // namespace velmor
