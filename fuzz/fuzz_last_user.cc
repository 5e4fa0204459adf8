// Keeping and taking in any last-user record over any today's list, through
// the store. The first byte chooses, by bit: 0 a new day (the last run was
// yesterday), 1 a padded last-user file (468 bytes) instead of a classic one
// (240). The next bytes are that file (a shorter rest is a short file), the
// rest today's list as the version before the store left it, which the
// first run takes over. The clock stands still at 11:30 on 16 December 2026.
//
// Two runs take the file in: neither may stop on the store, which is new;
// after the first, today's list holds whole records and a usage file is
// whole; the second finds the call in the store and changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/clock.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "formats/user_forms.h"
#include "fuzz/fuzz_state.h"
#include "intake/intake.h"
#include "platform/file.h"
#include "platform/whole_file.h"
#include "store/store.h"

namespace {

constexpr time_t kMorning = 1797420600;  // 2026-12-16 11:30:00 UTC
time_t still_clock() { return kMorning; }

struct Written {
  std::optional<std::string> today, yesterday, last_callers, usage;
  uint32_t totalonfor = 0, newusers = 0;
  bool operator==(const Written&) const = default;
};

// The files and totals a run writes from the store.
Written written() {
  return {velmor::read_whole_file(velmor::kTodayFile),
          velmor::read_whole_file(velmor::kYesterdayFile),
          velmor::read_whole_file(velmor::kLastCallersFile),
          velmor::read_whole_file(velmor::usage_file_name(1)),
          velmor::settings().totalonfor,
          velmor::settings().newusers};
}

// One run's intake on node 1, as a separate process: its own connection to
// the store, and the last run moved on to now.
void one_run() {
  if (velmor::take_last_caller("LASTUS01.BBS", 1, 9600, true).stop) std::abort();
  velmor::close_store();
  velmor::settings().lastrun = velmor::stamp_now();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run(1);
  if (size < 1) return 0;
  velmor::fuzz::put_new_store();
  velmor::set_clock_source(still_clock);
  velmor::Stamp now = velmor::stamp_now();
  bool new_day = data[0] & 1;
  size_t record = data[0] & 2 ? velmor::kPaddedUserSize : velmor::kMaxUserSize;
  velmor::settings().lastrun = {now.day - (new_day ? 1 : 0), 1};
  ++data;
  --size;
  if (size < record) record = size;
  velmor::fuzz::put_file("LASTUS01.BBS", data, record);
  if (size > record) velmor::fuzz::put_file("velmor.dat", data + record, size - record);

  one_run();
  Written first = written();
  if (first.today && first.today->size() % velmor::kCallerRecordSize != 0) std::abort();
  if (first.usage && first.usage->size() != velmor::kUsageFileSize) std::abort();
  // Keeping twice is harmless, and a call is taken in once.
  one_run();
  if (written() != first) std::abort();
  return 0;
}
