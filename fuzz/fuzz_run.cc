// The whole run, in process, over a bundle of damaged files (fuzz_bundle.h):
// settings, roll-over journal, control, last-user, user, caller and usage
// files together. The clock stands still at 11:30 on 16 December 2026, so a
// run that waits or loops never ends and the time limit of fuzz/run.sh
// reports it.
//
// Two bytes of choices come first. The first, by bit: 0 the nightly "maint"
// instead of a last-user file, 1 letter C, 2 letter L, 3 peaks on the usage
// graphs (U+ O+), 4 the program newer than velmor.cfg (a rebuild), 5 the
// control file newer than velmor.cfg, 6 node 2 instead of 1, 7 the clock at
// 23:59:50. The low three bits of the second pick the report letters: S,
// R with the JSON, ATY, U, O, N with the JSON, I, or all of them. Most inputs so cost a part of a whole
// run, and every report is asked for alone and together with the others.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/settings_format.h"
#include "fuzz/fuzz_bundle.h"
#include "fuzz/fuzz_dir.h"
#include "fuzz/memory_files.h"
#include "intake/day_rollover.h"
#include "platform/coding.h"
#include "platform/console.h"
#include "platform/file.h"
#include "run/run_sequence.h"

namespace {

constexpr time_t kMorning = 1797420600;   // 2026-12-16 11:30:00 UTC
constexpr time_t kMidnight = 1797465590;  // 2026-12-16 23:59:50 UTC
time_t moment = kMorning;
time_t still_clock() { return moment; }

constexpr const char* kReportLetters[8] = {"S", "RJ", "ATY", "U", "O", "NJ", "I", "SRATYUONIJ"};

// Every node adds the same work again (its usage file, its graphs, its
// slot in a roll-over), up to 255 nodes: a stored count above four nodes is
// taken as four, so that an input costs a few milliseconds, not a second.
void few_nodes() {
  auto cfg = velmor::open_file("velmor.cfg", velmor::OpenMode::kReadWrite,
                               velmor::Share::kDenyReadWrite);
  size_t at = velmor::kMainBlockOffset + velmor::main_offset::lines;
  uint8_t bytes[4];
  if (!cfg || !cfg->seek(static_cast<int64_t>(at)) || cfg->read(bytes, 4) != 4) return;
  if (velmor::decode_i32(bytes) <= 4) return;
  velmor::encode_i32(bytes, 4);
  cfg->seek(static_cast<int64_t>(at));
  cfg->write(bytes, 4);
}

// A process starts with none of this; the runs before must leave nothing.
void forget_the_last_run() {
  velmor::settings() = velmor::Settings{};
  velmor::log_hold(false);
  velmor::log_close();
  velmor::console_hold(false);
  velmor::run_errors_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  setenv("TZ", "UTC", 1);
  tzset();
  forget_the_last_run();
  uint8_t choices[2];
  velmor::fuzz::unpack_bundle(data, size, choices, sizeof choices);
  auto chosen = [&](int bit) { return (choices[0] >> bit & 1) != 0; };
  few_nodes();

  moment = chosen(7) ? kMidnight : kMorning;
  velmor::set_clock_source(still_clock);
  // File times that put the program and the control file before or after
  // velmor.cfg, whose own time is the real one of its writing.
  velmor::fuzz::put_file("velmor.exe", nullptr, 0);
  int64_t now = std::time(nullptr);
  velmor::fuzz::memory_file_set_mtime("velmor.exe", chosen(4) ? now + 3600 : 0);
  velmor::fuzz::memory_file_set_mtime("velmor.ctl", chosen(5) ? now + 3600 : 0);

  std::string letters = kReportLetters[choices[1] & 7];
  if (chosen(1)) letters += "C";
  if (chosen(2)) letters += "L";
  if (chosen(3)) letters += "U+O+";
  std::vector<std::string> args = {"velmor.exe", letters,
                                   chosen(0) ? "maint" : chosen(6) ? "LASTUS02.BBS" : "LASTUS01.BBS",
                                   "USER.BBS", "./", chosen(6) ? "/n2" : "/n1", "/b28800", "/t0",
                                   "/fvelmor.log", "/l9"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int code = velmor::run_velmor(static_cast<int>(args.size()), argv.data());
  forget_the_last_run();

  // Whatever the files held, a run that could run ends with one of its exit
  // codes, the settings whole and their stamps believable, and no roll-over
  // half done.
  if (code == velmor::kExitCouldNotRun) return 0;
  if (code != velmor::kExitOk && code != velmor::kExitDoneWithErrors) std::abort();
  if (velmor::file_exists(velmor::kRolloverJournal)) std::abort();
  auto cfg = velmor::open_file("velmor.cfg", velmor::OpenMode::kRead, velmor::Share::kDenyNone);
  if (!cfg || cfg->size() < static_cast<int64_t>(velmor::kSettingsFileSize)) std::abort();
  velmor::MainBlock main;
  if (!cfg->seek(static_cast<int64_t>(velmor::kMainBlockOffset)) ||
      cfg->read(main.data(), main.size()) != main.size())
    std::abort();
  velmor::Settings stored;
  velmor::decode_main_block(main, stored);
  for (const velmor::Stamp& stamp : {stored.lastrun, stored.statsfrom}) {
    if (!velmor::stamp_valid(stamp) && (stamp.day != 0 || stamp.secs != 0)) std::abort();
  }
  return 0;
}
