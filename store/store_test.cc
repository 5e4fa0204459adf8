// The store's tables seen through their operations: a call kept once, a
// call taken in found again by who called when, the lists and the usage
// files as the store gives them for a day, and a store of a newer program
// left alone.
#include "store/store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "store/call_rows.h"
#include "store/kept_calls.h"
#include "store/schema.h"
#include "store/usage_rows.h"
#include "tests/caller_fixture.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    db_ = open_store();
    ASSERT_TRUE(db_) << the_store().error();
    ASSERT_TRUE(db_->begin());
  }
  void TearDown() override {
    if (db_) db_->commit();
    test::reset_process_state();
  }

  static KeptCall kept(const char* name, int node, int calls, int minute, int kept_secs = 0) {
    test::UserSpec u = test::call_on(name, 2026, 12, 16, 10, minute, 5, calls);
    KeptCall call;
    call.node = node;
    call.kept_at = {day_number(2026, 12, 16), kept_secs};
    encode_max_user(test::make_user(u), call.record.data());
    return call;
  }
  static CallRow row(const char* name, int node, int calls, int hour, int minute, int second,
                     int32_t day, const char* alias = "") {
    CallRow r;
    r.node = node;
    MaxUser u = test::make_user(test::call_on(name, 2026, 12, 16, hour, minute, 5, calls));
    u.time = test::dos_time(hour, minute, second);
    std::strncpy(u.alias, alias, kAliasWidth);
    r.id = call_id_of(u);
    r.alias = alias;
    r.day = day;
    r.record = test::encode_user(u);
    return r;
  }
  static std::vector<std::string> names(const std::vector<std::string>& records) {
    std::vector<std::string> out;
    for (const std::string& r : records) out.emplace_back(test::decode_user(r).name);
    return out;
  }

  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_{dir_.path()};
  Database* db_ = nullptr;
};

TEST_F(StoreTest, CallIsKeptOnceAndWaitsUntilTakenIn) {
  EXPECT_EQ(keep_call(*db_, kept("Ann", 1, 7, 0, 300)), Keeping::kKept);
  EXPECT_EQ(keep_call(*db_, kept("Ann", 1, 7, 0, 999)), Keeping::kAlreadyKept);
  EXPECT_EQ(keep_call(*db_, kept("Bob", 2, 3, 5, 100)), Keeping::kKept);
  // The same caller's next call is another call.
  EXPECT_EQ(keep_call(*db_, kept("Ann", 1, 8, 30, 200)), Keeping::kKept);
  std::vector<KeptCall> waiting = waiting_calls(*db_);
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].node, 2);  // in the order they were kept
  EXPECT_EQ(waiting[1].kept_at.secs, 200);
  EXPECT_EQ(waiting[2].kept_at.secs, 300);

  mark_taken(*db_, kept("Ann", 1, 7, 0));
  EXPECT_EQ(keep_call(*db_, kept("Ann", 1, 7, 0)), Keeping::kAlreadyTaken);
  EXPECT_EQ(waiting_calls(*db_).size(), 2u);
  forget_kept_before(*db_, day_number(2026, 12, 17));
  EXPECT_EQ(keep_call(*db_, kept("Ann", 1, 7, 0)), Keeping::kKept);  // forgotten: kept anew
  EXPECT_TRUE(db_->ok()) << db_->error();
}

// A call is one call by its node, number of calls, log-on date and minute
// (a caller log writes the seconds of its own), by the name or the alias
// either side gives.
TEST_F(StoreTest, CallTakenInIsFoundByWhoCalledWhen) {
  insert_call(*db_, row("Ann Smith", 1, 7, 10, 0, 20, 740000, "Annie"));
  struct Case {
    const char* what;
    int node, calls, hour, minute, second;
    const char* name;
    const char* alias;
    bool same;
  } cases[] = {
      {"the same record", 1, 7, 10, 0, 20, "Ann Smith", "", true},
      {"other seconds of the minute", 1, 7, 10, 0, 58, "Ann Smith", "", true},
      {"named by the alias (a log of a BBS with aliases)", 1, 7, 10, 0, 20, "Annie", "", true},
      {"its alias names the row's name", 1, 7, 10, 0, 20, "Someone", "Ann Smith", true},
      {"another minute", 1, 7, 10, 1, 20, "Ann Smith", "", false},
      {"another call of hers", 1, 8, 10, 0, 20, "Ann Smith", "", false},
      {"another node", 2, 7, 10, 0, 20, "Ann Smith", "", false},
      {"another caller", 1, 7, 10, 0, 20, "Bob", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallRow r = row(c.name, c.node, c.calls, c.hour, c.minute, c.second, 740000);
    EXPECT_EQ(holds_call(*db_, c.node, r.id, c.alias), c.same);
  }
}

TEST_F(StoreTest, ListsInLogOnOrderAndTheNewestLastCallers) {
  // Taken in out of order; the same moment keeps the order taken in.
  insert_call(*db_, row("Late", 1, 1, 11, 0, 0, 740000));
  insert_call(*db_, row("Early", 2, 1, 9, 0, 0, 740000));
  insert_call(*db_, row("Tie", 3, 1, 11, 0, 0, 740000));
  insert_call(*db_, row("Yesterday", 1, 2, 23, 0, 0, 739999));
  EXPECT_EQ(names(day_records(*db_, 740000)), (std::vector<std::string>{"Early", "Late", "Tie"}));
  EXPECT_EQ(names(day_records(*db_, 739999)), (std::vector<std::string>{"Yesterday"}));

  for (const char* name : {"A", "B", "C", "D"}) {
    CallRow r = row(name, 1, 5, 12, 0, 0, 740000);
    r.last_seq = next_last_seq(*db_);
    insert_call(*db_, r);
  }
  EXPECT_EQ(names(last_callers_records(*db_, 3)), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(names(last_callers_records(*db_, 9)), (std::vector<std::string>{"A", "B", "C", "D"}));
  // A call in a list takes its place in the last callers once.
  CallRow early = row("Early", 2, 1, 9, 0, 0, 740000);
  EXPECT_TRUE(place_in_last_callers(*db_, 2, early.id, next_last_seq(*db_)));
  EXPECT_FALSE(place_in_last_callers(*db_, 2, early.id, next_last_seq(*db_)));
  EXPECT_EQ(names(last_callers_records(*db_, 2)), (std::vector<std::string>{"D", "Early"}));
}

// A call's record goes once no list can show it: before the days kept, not
// among the newest calls, not among the last callers kept; who called when
// and the day's figures stay.
TEST_F(StoreTest, RecordsNoListNeedsAreForgottenFiguresStay) {
  struct Row {
    const char* name;
    int32_t day;
    std::optional<int64_t> last_seq;
    bool kept;  // its record after
  } rows[] = {
      {"Old", 739000, std::nullopt, false},
      {"OldLastCaller", 739000, 7, true},
      {"OldPlaceGone", 739001, 2, false},
      {"Recent", 739990, std::nullopt, true},  // a day still kept
      {"OldButNewest", 739000, std::nullopt, true},
  };
  int calls = 1;
  for (const Row& r : rows) {
    CallRow row = this->row(r.name, 1, calls++, 10, 0, 0, r.day);
    row.last_seq = r.last_seq;
    row.onfor = 10;
    insert_call(*db_, row);
  }
  // The last call taken in is among the newest kept; places from 5 on are.
  forget_records(*db_, 0, 739990, /*first_kept_call=*/5, /*first_kept_place=*/5);
  for (const Row& r : rows) {
    Query q(*db_, "SELECT record IS NOT NULL FROM calls WHERE name=?1");
    q.bind(1, r.name);
    ASSERT_TRUE(q.next()) << r.name;
    EXPECT_EQ(q.integer(0) != 0, r.kept) << r.name;
  }
  EXPECT_TRUE(holds_call(*db_, 1, row("Old", 1, 1, 10, 0, 0, 739000).id, ""));
  Query days(*db_, "SELECT sum(calls), sum(minutes) FROM days");
  ASSERT_TRUE(days.next());
  EXPECT_EQ(days.integer(0), 5);
  EXPECT_EQ(days.integer(1), 50);
}

// A node's usage file for a day: the day and the 89 before it, in use back
// to the first day the file reaches, slot 0 (tomorrow) always empty.
TEST_F(StoreTest, UsageFileOfADay) {
  const int32_t today = 740100;
  add_minutes(*db_, 1, today, 10, 20);
  add_minutes(*db_, 1, today, 10, 5);
  EXPECT_EQ(minutes_at(*db_, 1, today, 10), 25);
  add_minutes(*db_, 1, today - 1, 23, 7);
  add_minutes(*db_, 1, today - 89, 0, 1);
  add_minutes(*db_, 1, today - 90, 0, 99);  // beyond the file
  add_minutes(*db_, 1, today + 1, 0, 99);   // tomorrow, as a clock set wrong made it
  add_minutes(*db_, 2, today, 10, 60);      // another node
  note_node(*db_, 1, today - 3);
  note_node(*db_, 1, today - 2);  // a later day moves nothing
  std::vector<UsageNode> nodes = usage_node_list(*db_);
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes[0].node, 1);
  EXPECT_EQ(nodes[0].since, today - 3);

  UsageImage image = usage_image(*db_, 1, today - 3, today);
  EXPECT_EQ(image[0].inuse, 1);
  for (int32_t m : image[0].minutes) EXPECT_EQ(m, 0);
  for (size_t slot = 1; slot <= 4; ++slot) EXPECT_EQ(image[slot].inuse, 1) << slot;
  EXPECT_EQ(image[5].inuse, 0);
  EXPECT_EQ(image[1].minutes[10], 25);
  EXPECT_EQ(image[2].minutes[23], 7);
  EXPECT_EQ(image[90].minutes[0], 1);
  // A day earlier the same rows stand one slot further back.
  EXPECT_EQ(usage_image(*db_, 1, today - 3, today - 1)[1].minutes[23], 7);
  // A file made today, read for a day before it (a clock put back): today
  // and tomorrow only.
  UsageImage early = usage_image(*db_, 1, today, today - 10);
  EXPECT_EQ(early[1].inuse, 1);
  EXPECT_EQ(early[2].inuse, 0);
}

// A store that a newer program made is not changed: its tables may mean
// other things.
TEST_F(StoreTest, StoreOfANewerProgramIsLeftAlone) {
  db_->commit();
  db_ = nullptr;
  close_store();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(kStoreFile, &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_EQ(open_store(), nullptr);
  EXPECT_EQ(the_store().error(),
            "the store is of a newer Velmor (version 2, this program knows 1): use that program, "
            "or move the store aside");
}

}  // namespace
}  // namespace velmor
