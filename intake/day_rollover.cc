#include "intake/day_rollover.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "formats/caller_list.h"
#include "platform/coding.h"
#include "platform/file.h"

namespace velmor {
namespace {

// A roll-over is made safe against a run killed in the middle in three
// steps. First every node's rolled usage image is written beside its file
// ("USAGExx.DAT.rol") while the file itself is held. Then the journal
// "velmor.rol" is written: the moment of the roll-over and whether today's
// list existed. From then on every step can be done again without harm:
// today's list is given yesterday's name only while it still exists, and
// each staged image is renamed over its file only while it still exists.
// Last, `lastrun` is set to the moment and the settings written at once, so
// the day is never rolled over twice, and the journal is removed. A run
// killed before the journal was whole has changed nothing (the staged images
// are thrown away by the next roll-over); one killed after it is finished by
// the next run (finish_day_roll_over).
constexpr size_t kJournalSize = 9;

std::string staged_name(const std::string& usage_name) { return usage_name + ".rol"; }

struct Journal {
  Stamp moment;
  bool list_existed = false;
};

bool write_journal(const Journal& journal) {
  uint8_t bytes[kJournalSize];
  encode_i32(bytes, journal.moment.day);
  encode_i32(bytes + 4, journal.moment.secs);
  bytes[8] = journal.list_existed ? 1 : 0;
  auto file = open_file(kRolloverJournal, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  // One small write: whole or, when cut short, shorter than a journal.
  return file && file->write(bytes, sizeof bytes) && file->sync();
}

std::optional<Journal> read_journal() {
  auto file = open_file(kRolloverJournal, OpenMode::kRead, Share::kDenyNone);
  uint8_t bytes[kJournalSize];
  if (!file || file->read(bytes, sizeof bytes) != sizeof bytes) return std::nullopt;
  Journal journal;
  journal.moment = {decode_i32(bytes), decode_i32(bytes + 4)};
  journal.list_existed = bytes[8] != 0;
  return journal;
}

// One node's file between the first step and the rest.
struct NodeRoll {
  std::string name;
  std::optional<File> held;  // locked until its new image is in place
  long short_size = -1;      // the size of a short file, which was reset
  bool staged = false;       // the new image waits under the staged name
  std::array<uint8_t, kUsageFileSize> bytes{};
};

// Reads the node's file and writes its rolled image beside it. False when
// the image could not be staged (`why` says why); a file that does not
// exist, or that another program holds for the whole wait, is no failure
// here (see finish_usage_file).
bool stage_usage_file(int node, int days, NodeRoll& roll, std::string& why) {
  roll.name = usage_file_name(node);
  // The waiting open retries any failure; a node that never had a call has
  // no file, and waiting for it would only hold up the run.
  if (file_exists(roll.name)) roll.held = open_waiting(roll.name, OpenMode::kReadWrite, settings().timeout);
  if (!roll.held) return true;
  UsageImage image;
  if (roll.held->read(roll.bytes.data(), roll.bytes.size()) < roll.bytes.size()) {
    // Never carry over what another node's file left in the image.
    roll.short_size = static_cast<long>(roll.held->size());
    image = new_usage_image();
  } else {
    decode_usage_image(roll.bytes.data(), image);
  }
  shift_usage_days(image, days);
  encode_usage_image(image, roll.bytes.data());
  auto staged = open_file(staged_name(roll.name), OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (staged && staged->write(roll.bytes.data(), roll.bytes.size()) && staged->sync()) return true;
  why = describe_error(errno);
  return false;
}

// Puts the node's new image in place and logs what was done.
void finish_usage_file(int node, NodeRoll& roll) {
  log_line(" Updating usage file [%s].", roll.name.c_str());
  if (!roll.held) {
    log_line("!Error opening usage file for node %d, [%s].", node, roll.name.c_str());
    // Only a file that was there and could not be had is a failure.
    if (file_exists(roll.name))
      note_error("Error opening usage file for node %d [%s]; it stays a day behind.", node,
                 roll.name.c_str());
    return;
  }
  if (roll.short_size >= 0)
    log_line("?Error usage file size is %ld, expecting %ld, resetting!", roll.short_size,
             static_cast<long>(kUsageFileSize));
  if (!rename_file(staged_name(roll.name), roll.name))
    run_error("Error writing usage file for node %d, [%s]: %s", node, roll.name.c_str(),
              describe_error(errno).c_str());
  roll.held.reset();
}

void roll_lists() {
  log_new(" Unlinking [%s].", kYesterdayFile);
  if (remove_file(kYesterdayFile)) log_more("  Ok.");
  log_new(" Renaming [%s]->[%s].", kTodayFile, kYesterdayFile);
  if (rename_file(kTodayFile, kYesterdayFile)) log_more("  Ok.");
}

// The day can no longer be rolled over twice: `lastrun` is on the disk.
// False when that could not be written: the journal stays for the next run.
bool settle(const Journal& journal) {
  Stamp& lastrun = settings().lastrun;
  if (lastrun.day < journal.moment.day) lastrun = journal.moment;
  if (settings_persist() && remove_file(kRolloverJournal)) return true;
  run_fatal("Error writing config file %s: %s; the next run finishes the roll-over.",
            kSettingsFileName, describe_error(errno).c_str());
  return false;
}

void remove_staged_images() {
  for (int node = 1; node <= kMaxNodes; ++node) remove_file(staged_name(usage_file_name(node)));
}

}  // namespace

void shift_usage_days(UsageImage& image, int days) {
  size_t by = days < 1 ? 1 : std::min(static_cast<size_t>(days), kUsageSlots);
  for (size_t slot = kUsageSlots - 1; slot >= by; --slot) image[slot] = image[slot - by];
  for (size_t slot = 0; slot < by; ++slot) {
    image[slot] = UsageDay{};
    image[slot].inuse = 1;
  }
}

bool roll_day_over(int days) {
  int lines = settings().lines;
  bool too_many = lines > kMaxNodes;
  if (too_many) lines = kMaxNodes;
  // Images staged by a roll-over that was cut short before its journal.
  remove_staged_images();
  std::vector<NodeRoll> rolls(static_cast<size_t>(lines > 0 ? lines : 0));
  for (int node = 1; node <= lines; ++node) {
    NodeRoll& roll = rolls[static_cast<size_t>(node - 1)];
    std::string why;
    if (!stage_usage_file(node, days, roll, why)) {
      // Nothing has changed yet: the next run rolls the day over.
      run_fatal("Error writing [%s]: %s; the day is not rolled over.",
                staged_name(roll.name).c_str(), why.c_str());
      remove_staged_images();
      return false;
    }
  }

  Journal journal{stamp_now(), file_exists(kTodayFile)};
  if (!write_journal(journal)) {
    run_fatal("Error writing roll-over journal [%s]: %s; the day is not rolled over.",
              kRolloverJournal, describe_error(errno).c_str());
    remove_file(kRolloverJournal);
    remove_staged_images();
    return false;
  }
  roll_lists();
  if (too_many) {
    // File names hold two hex digits; a larger count is a slip in the
    // control file.
    log_line("?Lines %d above %d, using %d", settings().lines, kMaxNodes, kMaxNodes);
  }
  for (int node = 1; node <= lines; ++node) finish_usage_file(node, rolls[static_cast<size_t>(node - 1)]);
  return settle(journal);
}

bool finish_day_roll_over() {
  if (!file_exists(kRolloverJournal)) return true;
  auto journal = read_journal();
  if (!journal || !stamp_valid(journal->moment)) {
    // Cut short while it was written: nothing after it had begun. A whole
    // one without a real moment is damaged, and dropped the same way.
    if (journal) log_line("?Roll-over journal [%s] damaged, removed.", kRolloverJournal);
    remove_file(kRolloverJournal);
    return true;
  }
  uint16_t year;
  uint8_t month, day;
  day_to_date(journal->moment.day, year, month, day);
  log_line("?Finishing the roll-over to %d/%d/%d that was cut short.", day, month, year);
  // Today's list still under its name has not been moved yet: nothing
  // writes it while the journal exists.
  if (!journal->list_existed || file_exists(kTodayFile)) roll_lists();
  for (int node = 1; node <= kMaxNodes; ++node) {
    std::string name = usage_file_name(node);
    if (file_exists(staged_name(name)) && !rename_file(staged_name(name), name)) {
      run_fatal("Error writing usage file for node %d, [%s]: %s; the next run finishes the "
                "roll-over.",
                node, name.c_str(), describe_error(errno).c_str());
      return false;
    }
  }
  return settle(*journal);
}

void empty_todays_callers() {
  if (open_file(kTodayFile, OpenMode::kCreateWrite, Share::kDenyReadWrite)) {
    log_line(" Today's callers truncated file. [%s]", kTodayFile);
  } else {
    log_line("?Error truncating today's callers file. [%s]", kTodayFile);
  }
}

bool run_maintenance(const std::string& path, bool maint_word, const Stamp& now) {
  if (maint_word) {
    screen_printf("* Maintenance ... ");
    log_line("*Maintenance.");
  } else {
    // A call run whose caller cannot be read: the day still rolls over,
    // and the run says that it failed.
    log_line("?Error opening LASTUSER file, looking for [%s].", path.c_str());
    note_error("LASTUSER file not found! - File=[%s]", path.c_str());
  }
  const Stamp& lastrun = settings().lastrun;
  if (lastrun.day >= now.day || lastrun.day <= 0) {
    screen_printf("\n");
    return true;
  }
  screen_printf("\xFE New day.\n");
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_new("*New day.");
  log_more("  Last run on %d/%d/%d.", day, month, year);
  if (!roll_day_over(now.day - lastrun.day)) return false;
  empty_todays_callers();
  return true;
}

}  // namespace velmor
