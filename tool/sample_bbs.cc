/*
 * Makes up a whole history of calls from one random stream. make_sample_bbs draws the users as
 * they stand before the first call, then asks day_slots for each day's times on the nodes, picks a
 * caller for each slot and updates that user in place. Each planned call keeps a copy of the
 * record just after the update, so the final user list is the last state of the same records. The
 * order of draws is part of the result: adding, dropping or moving one changes what is drawn after
 * it.
 */
#include "tool/sample_bbs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "tool/sample_people.h"
#include "tool/sample_rng.h"

namespace velmor {
namespace {

// Privilege levels with their weights among ordinary users.
constexpr struct {
  int level;
  int weight;
} kPrivSpread[] = {
    {-2, 2}, {-1, 1}, {0, 3}, {1, 10}, {2, 50}, {3, 12}, {4, 7},
    {5, 5},  {6, 3},  {7, 2}, {8, 2},  {9, 1},  {10, 1},
};

// Per hour, how many chances of a call a node has: quiet nights, busy
// evenings.
constexpr int kHourChances[24] = {1, 1, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3,
                                  4, 4, 3, 3, 4, 5, 7, 8, 9, 9, 7, 4};
// The hours add up to 84 chances, so a node gets about 14 calls a day before day_slots drops those
// that run too late.
constexpr int kCallPercent = 17;

constexpr uint32_t kSpeeds[] = {2400, 9600, 14400, 14400, 16800, 19200, 28800, 28800, 33600};

// Minutes of the day: calls begin after the nightly event (00:05) and end
// before midnight.
constexpr int kFirstMinute = 10;
constexpr int kLastMinute = 23 * 60 + 55;

// Walks the weights until r falls inside one. With r = 5, the first two entries take off 2 and 1,
// and the 2 left lie below the weight 3 of level 0.
int pick_priv(SampleRng& rng) {
  int total = 0;
  for (const auto& p : kPrivSpread) total += p.weight;
  int r = rng.below(total);
  for (const auto& p : kPrivSpread) {
    if (r < p.weight) return p.level;
    r -= p.weight;
  }
  return 2;
}

uint32_t pick_keys(SampleRng& rng, int priv) {
  uint32_t keys = 0;
  if (rng.chance(70)) keys |= 1u;  // key 1: the ordinary message areas
  for (int bit = 1; bit < 32; ++bit) {
    if (rng.chance(priv >= 5 ? 20 : 4)) keys |= 1u << bit;
  }
  return keys;
}

// Cuts the text to size - 1 bytes so that the field always ends in a NUL; size must be at least 1,
// or the subtraction wraps.
void set_text(char* field, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

void set_date(MaxUser& u, int32_t day, int minute_of_day, int second) {
  uint16_t y = 0;
  uint8_t m = 0, d = 0;
  day_to_date(day, y, m, d);
  u.date = dos_date(y, m, d);
  u.time = dos_time(minute_of_day / 60, minute_of_day % 60, second);
}

// A user whose last call was `ago` days before `today`.
MaxUser make_user(SampleRng& rng, SamplePeople& people, int32_t today, int ago, int max_calls) {
  MaxUser u;
  set_text(u.name, sizeof u.name, people.name(rng));
  set_text(u.city, sizeof u.city, SamplePeople::city(rng));
  if (rng.chance(25)) set_text(u.alias, sizeof u.alias, people.alias(rng));
  u.priv = static_cast<int16_t>(pick_priv(rng));
  u.keys = pick_keys(rng, u.priv);
  if (rng.chance(7)) u.userflags |= kHideFlag;
  u.lenunits = kSampleLenUnits;
  // At least 2, so that a count of 1 after a planned call marks a new user.
  u.calls = static_cast<uint16_t>(2 + rng.skewed_below(max_calls));
  int per_call = rng.chance(20) ? 0 : rng.between(5, 400);
  u.tdnkb = static_cast<uint32_t>(u.calls * per_call);
  u.tupkb = rng.chance(55) ? 0 : static_cast<uint32_t>(rng.below(static_cast<int>(u.tdnkb / 3 + 50)));
  u.onfor = static_cast<uint16_t>(rng.between(3, 60));
  u.dnkb = static_cast<uint32_t>(std::min<int64_t>(u.tdnkb, rng.below(800)));
  set_date(u, today - ago, rng.between(kFirstMinute, kLastMinute - 60), 2 * rng.below(30));
  return u;
}

// A call slot on a node before a caller is chosen.
struct Slot {
  int node;
  int start;  // minute of the day
  int minutes;
};

// Draws each node's calls by hour, then pushes back those that would overlap: if one starts at
// minute 600 for 20 minutes and the gap is 3, a call wanted at 610 starts at 623.
std::vector<Slot> day_slots(SampleRng& rng, int nodes) {
  std::vector<Slot> all;
  for (int node = 1; node <= nodes; ++node) {
    std::vector<Slot> mine;
    for (int hour = 0; hour < 24; ++hour) {
      for (int c = 0; c < kHourChances[hour]; ++c) {
        if (!rng.chance(kCallPercent)) continue;
        int minutes = 3 + rng.below(12) + (rng.chance(25) ? rng.below(45) : 0);
        mine.push_back(Slot{node, hour * 60 + rng.below(60), minutes});
      }
    }
    std::sort(mine.begin(), mine.end(), [](const Slot& a, const Slot& b) { return a.start < b.start; });
    int free_from = kFirstMinute;
    for (Slot s : mine) {
      s.start = std::max(s.start, free_from);
      // Ends the node's day: later calls are dropped too, even a shorter one that would fit.
      if (s.start + s.minutes > kLastMinute) break;
      // The gap of at least a minute leaves room for the 5 to 55 seconds that a log-off falls
      // after its last full minute.
      free_from = s.start + s.minutes + rng.between(1, 5);
      all.push_back(s);
    }
  }
  std::sort(all.begin(), all.end(), [](const Slot& a, const Slot& b) {
    return a.start != b.start ? a.start < b.start : a.node < b.node;
  });
  return all;
}

}  // namespace

// 2026-12-14 gives 46 << 9 | 12 << 5 | 14 = 0x5D8E; years before 1980 do not fit.
uint16_t dos_date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t dos_time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

SampleBbs make_sample_bbs(const SampleOptions& o) {
  SampleRng rng(o.seed);
  SamplePeople people;
  SampleBbs bbs;
  const int32_t first_day = day_number(o.year, o.month, o.day);

  MaxUser sysop = make_user(rng, people, first_day, 1, 3000);
  sysop.priv = 10;
  sysop.keys = 0x00FFFFFF;
  sysop.userflags = 0;
  bbs.users.push_back(sysop);
  for (int i = 1; i < o.users; ++i) {
    bbs.users.push_back(make_user(rng, people, first_day, rng.between(1, 120), 1500));
  }
  for (int i = 0; i < o.old_users; ++i) {
    MaxUser u = make_user(rng, people, first_day, rng.between(400, 1500), 600);
    u.priv = static_cast<int16_t>(std::min<int>(u.priv, 4));
    bbs.old_users.push_back(u);
  }

  bbs.first_users = bbs.users;

  // Minute (counted over all days) until which each user is online.
  std::vector<int64_t> busy_until(bbs.users.size(), 0);
  for (int d = 0; d < o.days; ++d) {
    const int32_t today = first_day + d;
    for (const Slot& s : day_slots(rng, o.nodes)) {
      const int64_t start = int64_t{today} * 1440 + s.start;
      size_t who = 0;
      // The sysop, at index 0, calls only locally on node 1. The chance is drawn for node 1 alone,
      // so changing the order of these tests shifts the later draws.
      bool local = s.node == 1 && rng.chance(8) && busy_until[0] <= start;
      if (!local) {
        bool found = false;
        if (!rng.chance(6) && bbs.users.size() > 1) {
          for (int tries = 0; tries < 5 && !found; ++tries) {
            who = 1 + static_cast<size_t>(rng.skewed_below(static_cast<int>(bbs.users.size()) - 1));
            found = busy_until[who] <= start;
          }
        }
        if (!found) {  // a new user
          MaxUser u = make_user(rng, people, today, 0, 1);
          u.priv = static_cast<int16_t>(rng.chance(80) ? 1 : 2);
          u.calls = 0;
          u.tdnkb = u.tupkb = u.dnkb = 0;
          u.onfor = 0;
          u.userflags = 0;
          who = bbs.users.size();
          bbs.users.push_back(u);
          busy_until.push_back(0);
        }
      }
      // Taken only now, as push_back above may move the records and leave an earlier reference
      // dangling.
      MaxUser& u = bbs.users[who];
      int second = 2 * rng.below(30);
      uint16_t date_before = u.date;
      set_date(u, today, s.start, second);
      if (u.date != date_before) {  // the first call of the day
        u.onfor = 0;
        u.dnkb = 0;
      }
      u.calls = static_cast<uint16_t>(u.calls + 1);
      u.onfor = static_cast<uint16_t>(u.onfor + s.minutes);
      uint32_t down = rng.chance(60) ? static_cast<uint32_t>(rng.below(40 * s.minutes)) : 0;
      u.dnkb += down;
      u.tdnkb += down;
      if (rng.chance(15)) u.tupkb += static_cast<uint32_t>(rng.between(10, 2000));
      busy_until[who] = start + s.minutes;

      PlannedCall call;
      call.day = today;
      call.logoff = (s.start + s.minutes) * 60 + rng.between(5, 55);
      call.node = s.node;
      call.speed = local ? 0 : kSpeeds[rng.below(static_cast<int>(std::size(kSpeeds)))];
      call.caller = u;
      bbs.calls.push_back(call);
    }
  }
  // Slots come in order of start, but a 40-minute call from minute 600 logs off after a 10-minute
  // one from 610, so the calls are sorted again by log-off.
  std::stable_sort(bbs.calls.begin(), bbs.calls.end(), [](const PlannedCall& a, const PlannedCall& b) {
    if (a.day != b.day) return a.day < b.day;
    if (a.logoff != b.logoff) return a.logoff < b.logoff;
    return a.node < b.node;
  });
  return bbs;
}

}  // namespace velmor
