// The first run with a store takes over what the version before it left:
// its lists, last callers, usage files and totals as they were, the calls
// waiting in its inboxes, what its journals held, and nothing twice.
#include "intake/takeover.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/earlier_files.h"
#include "formats/usage_file.h"
#include "intake/intake.h"
#include "store/store.h"
#include "tests/caller_fixture.h"
#include "tests/earlier_files_fixture.h"
#include "tests/fake_clock.h"
#include "tests/test_util.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;

MaxUser listed(const char* name, int node, int hour, int onfor, int calls, int day = 16) {
  MaxUser u = test::make_user(test::call_on(name, 2026, 12, day, hour, 0, onfor, calls));
  u.line = static_cast<uint8_t>(node);
  u.baud = 9600;
  return u;
}

std::string usage_bytes(const UsageImage& image) {
  std::string bytes(kUsageFileSize, '\0');
  encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// The earlier version's folder at noon on 16 December 2026: Zed called
// yesterday, Ann and Bob today; its last run was at 11:00.
class TakeoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_process_state();
    test::set_fake_time(2026, 12, 16, 12, 0);
    Settings& s = settings();
    settings_reset_main(s, stamp_now());
    s.callprivilnolista = s.callprivilmaskeda = s.callprivilhidden = {100, 0};
    s.callprivilnolistb = s.callprivilmaskedb = s.callprivilnewb = {-100, 0};
    s.lastcallers = 5;
    s.lines = 2;
    s.lastrun = {day_number(2026, 12, 16), 11 * 3600};
    s.totalonfor = 1000;
    s.newusers = 4;
    log_open(dir_.file("test.log"), kLogTag, 9, kLogMarks);

    test::write_file(kYesterdayFile, test::encode_user(zed_));
    test::write_file(kTodayFile, test::encode_user(ann_) + test::encode_user(bob_));
    test::write_file(kLastCallersFile, test::encode_user(zed_) + test::encode_user(ann_) +
                                           test::encode_user(bob_));
    usage_[1].minutes[9] = 30;   // Ann
    usage_[1].minutes[10] = 20;  // Bob
    usage_[2].minutes[22] = 15;  // Zed
    usage_[2].inuse = usage_[3].inuse = 1;
    test::write_file(usage_file_name(1), usage_bytes(usage_));
    ids_.by_node[1] = test::earlier_id_of(bob_);
    ids_.kept[1] = 4;
    ids_.logs["callers.bbs"] = {1280, 0x1234};
  }
  void TearDown() override { test::reset_process_state(); }

  // A call kept in node 1's inbox by a run that could not take it in.
  std::string inbox_entry(const MaxUser& u, uint32_t number) {
    EarlierKept call;
    call.node = 1;
    call.number = number;
    call.kept_at = {day_number(2026, 12, 16), 11 * 3600 + 30 * 60};
    call.baud = 2400;
    encode_max_user(u, call.record.data());
    return test::earlier_inbox_entry(call);
  }
  void take_over() {
    KeptLast maintenance;
    ASSERT_FALSE(take_calls_in(maintenance).stop);
    close_store();
  }
  Names list(const char* name) {
    return test::exists(name) ? test::names_of(test::decode_list(test::read_file(name))) : Names{};
  }
  UsageImage usage() { return test::usage_image_of(test::read_file(usage_file_name(1))); }

  MaxUser zed_ = listed("Zed", 1, 22, 15, 3, 15);
  MaxUser ann_ = listed("Ann", 1, 9, 30, 7);
  MaxUser bob_ = listed("Bob", 1, 10, 20, 2);
  UsageImage usage_ = new_usage_image();
  EarlierIds ids_;
  test::ScopedTempDir dir_;
  test::ScopedCwd cwd_{dir_.path()};
};

// Every file as it was, the totals kept, the calls that waited taken in
// (an entry damaged between them stops none of them), and the earlier
// files gone; a second run changes nothing.
TEST_F(TakeoverTest, FolderIsTakenOverWhole) {
  test::write_file(kEarlierIdsFile, test::earlier_ids(ids_));
  MaxUser cy = listed("Cy", 1, 11, 10, 5);
  MaxUser dee = listed("Dee", 1, 11, 5, 9);
  test::write_file(earlier_inbox_name(1), inbox_entry(bob_, 4) + inbox_entry(cy, 5) +
                                              std::string(268, 'x') + inbox_entry(dee, 6));
  std::string last_callers = test::read_file(kLastCallersFile);
  take_over();

  EXPECT_EQ(list(kYesterdayFile), (Names{"Zed"}));
  EXPECT_EQ(list(kTodayFile), (Names{"Ann", "Bob", "Cy", "Dee"}));
  EXPECT_EQ(list(kLastCallersFile), (Names{"Zed", "Ann", "Bob", "Cy", "Dee"}));
  EXPECT_EQ(test::read_file(kLastCallersFile).substr(0, last_callers.size()), last_callers);
  UsageImage after = usage();
  EXPECT_EQ(after[1].minutes[9], 30);
  EXPECT_EQ(after[1].minutes[11], 15);
  EXPECT_EQ(after[2].minutes[22], 15);
  EXPECT_EQ(after[3].inuse, 1);
  EXPECT_EQ(after[4].inuse, 0);
  EXPECT_EQ(settings().totalonfor, 1000u + 15u);
  EXPECT_EQ(settings().newusers, 4u);
  for (const std::string& gone : {std::string(kEarlierIdsFile), earlier_inbox_name(1)})
    EXPECT_FALSE(test::exists(gone)) << gone;

  std::string today = test::read_file(kTodayFile);
  take_over();
  EXPECT_EQ(test::read_file(kTodayFile), today);
  EXPECT_EQ(settings().totalonfor, 1000u + 15u);
}

// What a run of the earlier version left half done is finished on the way:
// a call committed to its journal but not in the files, and a roll-over cut
// short before today's list moved.
TEST_F(TakeoverTest, HalfDoneWorkOfTheEarlierVersionIsFinished) {
  struct Case {
    const char* what;
    bool journal, rollover;
    Names yesterday, today;
    int32_t cy_slot;  // where Cy's minutes are, 0: nowhere
  } cases[] = {
      {"a call in the journal only", true, false, {"Zed"}, {"Ann", "Bob", "Cy"}, 1},
      {"a roll-over cut short", false, true, {"Ann", "Bob"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedTempDir dir;
    test::ScopedCwd cwd(dir.path());
    settings().lastrun = {day_number(2026, 12, 16), 11 * 3600};
    settings().totalonfor = 1000;
    test::write_file(kYesterdayFile, test::encode_user(zed_));
    test::write_file(kTodayFile, test::encode_user(ann_) + test::encode_user(bob_));
    test::write_file(usage_file_name(1), usage_bytes(usage_));
    if (c.journal) {
      MaxUser cy = listed("Cy", 1, 11, 10, 5);
      UsageImage with_cy = usage_;
      with_cy[1].minutes[11] = 10;
      test::EarlierUnitSpec unit;
      unit.today_at = 2 * kMaxUserSize;
      unit.today = test::encode_user(cy);
      unit.images = {{usage_file_name(1), usage_bytes(with_cy)}};
      unit.totalonfor = 1010;
      test::write_file(kEarlierJournal, test::earlier_journal({{test::earlier_unit(unit), 'P'}}));
    }
    if (c.rollover) {
      // Rolled to the 16th at 00:05: the 15th's list and usage still in
      // place, the rolled usage file staged beside its file.
      test::set_fake_time(2026, 12, 16, 0, 10);
      settings().lastrun = {day_number(2026, 12, 15), 23 * 3600};
      UsageImage rolled = usage_;
      for (size_t slot = kUsageSlots - 1; slot >= 1; --slot) rolled[slot] = rolled[slot - 1];
      rolled[0] = UsageDay{};
      rolled[0].inuse = 1;
      test::write_file(usage_file_name(1) + ".rol", usage_bytes(rolled));
      test::write_file(kEarlierRollover,
                       test::earlier_rollover({day_number(2026, 12, 16), 300}, true));
    }
    take_over();
    EXPECT_EQ(list(kYesterdayFile), c.yesterday);
    EXPECT_EQ(list(kTodayFile), c.today);
    UsageImage after = usage();
    if (c.cy_slot > 0) {
      EXPECT_EQ(after[static_cast<size_t>(c.cy_slot)].minutes[11], 10);
    }
    // Ann's morning stands in her day's slot either way.
    EXPECT_EQ(after[c.rollover ? 2 : 1].minutes[9], 30);
    for (const char* gone : {kEarlierJournal, kEarlierRollover, "USAGE01.DAT.rol"})
      EXPECT_FALSE(test::exists(gone)) << gone;
    close_store();
    test::set_fake_time(2026, 12, 16, 12, 0);
  }
}

// A damaged unit in the middle of the journal: no older image of a file is
// put back over it (the history is never rewound); the calls of the whole
// units are in the lists.
TEST_F(TakeoverTest, DamagedJournalUnitRewindsNothing) {
  UsageImage older = new_usage_image();
  older[1].minutes[9] = 30;  // before Bob's call
  test::EarlierUnitSpec first;
  first.images = {{usage_file_name(1), usage_bytes(older)}};
  first.totalonfor = 1000;
  std::string damaged = test::earlier_unit(first);
  damaged[10] ^= 0x55;  // its CRC no longer checks
  MaxUser cy = listed("Cy", 1, 11, 10, 5);
  test::EarlierUnitSpec last;
  last.today_at = 2 * kMaxUserSize;
  last.today = test::encode_user(cy);
  last.totalonfor = 1010;
  test::write_file(kEarlierJournal,
                   test::earlier_journal({{test::earlier_unit(first), 'A'},
                                          {damaged, 'A'},
                                          {test::earlier_unit(last), 'P'}}));
  take_over();
  EXPECT_EQ(list(kTodayFile), (Names{"Ann", "Bob", "Cy"}));
  EXPECT_EQ(usage()[1].minutes[10], 20);  // Bob's minutes stay
}

// The version before the store run again in a folder the store has taken
// over (a program put back for a while): what it took in is in the files
// alone, so nothing is written over them until the sysop has the folder
// taken over anew.
TEST_F(TakeoverTest, EarlierVersionRunAgainStopsTheRun) {
  take_over();
  std::string today = test::read_file(kTodayFile) + test::encode_user(listed("Eve", 2, 11, 5, 4));
  test::write_file(kTodayFile, today);
  test::write_file(kEarlierIdsFile, test::earlier_ids(ids_));
  KeptLast maintenance;
  EXPECT_TRUE(take_calls_in(maintenance).stop);
  close_store();
  EXPECT_EQ(test::read_file(kTodayFile), today);

  std::remove(kStoreFile);
  take_over();
  EXPECT_EQ(list(kTodayFile), (Names{"Ann", "Bob", "Eve"}));
}

}  // namespace
}  // namespace velmor
