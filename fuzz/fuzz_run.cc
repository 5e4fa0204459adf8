// The whole run, in process, over a bundle of damaged files (fuzz_bundle.h):
// settings, control, last-user, user, caller and usage files, a store left
// by an earlier run, and the files of the version before the store that the
// first run with a store takes over (the taken calls, the inboxes, the
// journals of a call and of a roll-over). The clock stands still at 11:30 on
// 16 December 2026, so a run that waits or loops never ends and the time
// limit of fuzz/run.sh reports it. Every file is in memory but the store,
// which SQLite keeps on the disk of the scratch directory.
//
// Two bytes of choices come first. The first, by bit: 0 the nightly "maint"
// instead of a last-user file, 1 letter C, 2 letter L, 3 peaks on the usage
// graphs (U+ O+), 4 the program newer than velmor.cfg (a rebuild), 5 the
// control file newer than velmor.cfg, 6 node 2 instead of 1, 7 the clock at
// 23:59:50. The low three bits of the second pick the report letters: S,
// R with the JSON, ATY, U, O, N with the JSON, I, or all of them. Most
// inputs so cost a part of a whole run, and every report is asked for alone
// and together with the others.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "config/control_mark.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "fuzz/fuzz_bundle.h"
#include "fuzz/fuzz_dir.h"
#include "fuzz/memory_files.h"
#include "platform/coding.h"
#include "platform/console.h"
#include "platform/file.h"
#include "run/run_sequence.h"
#include "store/schema.h"
#include "store/store.h"
#include "store/store_state.h"
#include "store/usage_rows.h"

namespace {

constexpr time_t kMorning = 1797420600;   // 2026-12-16 11:30:00 UTC
constexpr time_t kMidnight = 1797465590;  // 2026-12-16 23:59:50 UTC
time_t moment = kMorning;
time_t still_clock() { return moment; }

constexpr const char* kReportLetters[8] = {"S", "RJ", "ATY", "U", "O", "NJ", "I", "SRATYUONIJ"};

// Every node adds the same work again (its usage file, its rows in the
// store, its graphs), up to 255 nodes: a stored count above four nodes is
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

using Names = std::set<std::string>;

// The files in the folder.
Names names_here() {
  auto entries = velmor::folder_entries(".");
  return entries ? Names(entries->begin(), entries->end()) : Names();
}

// A user file, when there is one, that its group may read and others not:
// the mode the run makes the files that hold callers' names with.
int user_file_kept_private() {
  auto user = velmor::open_file("USER.BBS", velmor::OpenMode::kReadWrite,
                                velmor::Share::kDenyNone);
  if (!user) return 0600;
  user->set_mode(0640);
  return 0640;
}

// The files that hold callers' names: the lists, the usage files, the
// settings, the control file's mark and the log.
bool holds_names(const std::string& name) {
  if (name.size() == 11 && name.compare(0, 5, "USAGE") == 0 && name.compare(7, 4, ".DAT") == 0)
    return true;
  for (const char* file : {velmor::kTodayFile, velmor::kYesterdayFile,
                           velmor::kLastCallersFile, velmor::kSettingsFileName,
                           velmor::kControlMarkFile, "velmor.log"})
    if (name == file) return true;
  return false;
}

void check_settings() {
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
}

void check_modes(const Names& given, int names_mode) {
  for (const std::string& name : names_here()) {
    if (velmor::is_directory(name)) continue;
    int mode = velmor::file_mode(name);
    if (given.count(name)) {
      if (mode != velmor::kReadableFileMode && name != "USER.BBS") std::abort();
    } else if (mode != (holds_names(name) ? names_mode : velmor::kReadableFileMode)) {
      std::abort();
    }
  }
}

size_t file_size(const char* name) {
  auto f = velmor::open_file(name, velmor::OpenMode::kRead, velmor::Share::kDenyNone);
  return f ? static_cast<size_t>(f->size()) : 0;
}

void check_new_store() {
  velmor::Database db;
  if (!db.open(velmor::kStoreFile, 0)) std::abort();
  {
    velmor::Query version(db, "PRAGMA user_version");
    if (!version.next() || version.integer(0) != velmor::kSchemaVersion) std::abort();
  }
  if (!velmor::state_value(db, velmor::kTakenOver)) std::abort();
  for (const char* list : {velmor::kTodayFile, velmor::kYesterdayFile})
    if (file_size(list) % velmor::kCallerRecordSize != 0) std::abort();
  for (const velmor::UsageNode& node : velmor::usage_node_list(db))
    if (file_size(velmor::usage_file_name(node.node).c_str()) != velmor::kUsageFileSize)
      std::abort();
  if (!db.ok()) std::abort();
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
  const bool store_given = access(velmor::kStoreFile, F_OK) == 0;
  if (!store_given) velmor::fuzz::put_new_store();

  moment = chosen(7) ? kMidnight : kMorning;
  velmor::set_clock_source(still_clock);
  // File times that put the program and the control file before or after
  // velmor.cfg, whose own time is the real one of its writing.
  velmor::fuzz::put_file("velmor.exe", nullptr, 0);
  int64_t now = std::time(nullptr);
  velmor::fuzz::memory_file_set_mtime("velmor.exe", chosen(4) ? now + 3600 : 0);
  velmor::fuzz::memory_file_set_mtime("velmor.ctl", chosen(5) ? now + 3600 : 0);
  const Names given = names_here();
  const int names_mode = user_file_kept_private();

  std::string letters = kReportLetters[choices[1] & 7];
  if (chosen(1)) letters += "C";
  if (chosen(2)) letters += "L";
  if (chosen(3)) letters += "U+O+";
  const char* last_user = chosen(0) ? "maint" : chosen(6) ? "LASTUS02.BBS" : "LASTUS01.BBS";
  std::vector<std::string> args = {"velmor.exe", letters, last_user, "USER.BBS", "./",
                                   chosen(6) ? "/n2" : "/n1", "/b28800", "/t0", "/fvelmor.log",
                                   "/l9"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int code = velmor::run_velmor(static_cast<int>(args.size()), argv.data());
  forget_the_last_run();

  // Whatever the files held, a run that could run ends with one of its exit
  // codes, the settings whole and their stamps believable, and every file
  // it made as private as the user file (reports readable by all), one
  // that was there with its own mode.
  if (code == velmor::kExitCouldNotRun) return 0;
  if (code != velmor::kExitOk && code != velmor::kExitDoneWithErrors) std::abort();
  check_settings();
  check_modes(given, names_mode);
  // A store that was new opens afterwards, of this program's version, has
  // taken the folder over, and the files written from it hold whole records.
  if (!store_given) check_new_store();
  return 0;
}
