#include "intake/day_rollover.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/settings_format.h"
#include "formats/caller_list.h"
#include "intake/call_store.h"
#include "platform/coding.h"
#include "platform/file.h"

namespace velmor {
namespace {

// A roll-over is one unit, as a call is. First every usage file's rolled
// image is written beside it ("USAGExx.DAT.rol") and flushed, while the file
// itself is held. Then the journal "velmor.rol" is written and flushed: the
// moment of the roll-over and whether today's list existed. From then on
// every step can be done again without harm and every one is checked:
// today's list is given yesterday's name only while it still exists (or,
// when there was none, yesterday's goes), and each staged image is renamed
// over its file only while it still exists. Last, `lastrun` is set to the
// moment and the settings flushed, so that the day is never rolled over
// twice, and the journal is removed, for good. A step that fails stops the run with
// the journal kept; the next run finishes the roll-over before anything
// else. A run that stops before the journal is whole has changed nothing.
constexpr size_t kJournalSize = 9;

// A roll-over of more days than this first keeps copies of what it shifts:
// a clock set far ahead would otherwise push the whole history out.
constexpr int kCopiesAbove = 31;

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

// The nodes whose usage files exist, whatever `lines` says: a file that did
// not roll over would hold every later day in its today.
std::vector<int> usage_nodes() {
  std::vector<int> nodes;
  for (int node = 1; node <= kMaxNodes; ++node)
    if (file_exists(usage_file_name(node))) nodes.push_back(node);
  return nodes;
}

// One node's file between the first step and the rest.
struct NodeRoll {
  int node = 1;
  std::string name;
  std::optional<File> held;  // locked until its new image is in place
  std::array<uint8_t, kUsageFileSize> bytes{};
};

// Reads the node's file and writes its rolled image beside it, flushed.
// False when that could not be done (`why` says why).
bool stage_usage_file(int days, NodeRoll& roll, std::string& why) {
  roll.name = usage_file_name(roll.node);
  roll.held = open_waiting(roll.name, OpenMode::kReadWrite, settings().timeout);
  if (!roll.held) {
    why = describe_error(errno);
    return false;
  }
  UsageImage image;
  if (roll.held->read(roll.bytes.data(), roll.bytes.size()) < roll.bytes.size()) {
    // Never carry over what another node's file left in the image.
    log_line("?Error usage file size is %ld, expecting %ld, resetting!",
             static_cast<long>(roll.held->size()), static_cast<long>(kUsageFileSize));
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

// Today's list becomes yesterday's; without one, yesterday's goes. Done
// again after a crash, it finds the step done. False (errno set) when it
// failed.
bool roll_lists(const Journal& journal) {
  if (journal.list_existed) {
    if (!file_exists(kTodayFile)) return true;
    log_new(" Renaming [%s]->[%s].", kTodayFile, kYesterdayFile);
    if (!rename_file(kTodayFile, kYesterdayFile)) return false;
  } else {
    log_new(" Unlinking [%s].", kYesterdayFile);
    if (!remove_file(kYesterdayFile) && errno != ENOENT) return false;
  }
  log_more("  Ok.");
  return true;
}

// Puts the node's staged image in place, when it is still there.
bool put_usage_in_place(int node) {
  std::string name = usage_file_name(node);
  if (!file_exists(staged_name(name))) return true;
  if (rename_file(staged_name(name), name)) return true;
  int error = errno;
  run_fatal("Error writing usage file for node %d, [%s]: %s; the next run finishes the roll-over.",
            node, name.c_str(), describe_error(error).c_str());
  return false;
}

// The steps after the journal; false (reported) when one failed.
bool roll_from_journal(const Journal& journal, const std::vector<int>& nodes) {
  if (!roll_lists(journal)) {
    int error = errno;
    log_more("  %s", describe_error(error).c_str());
    run_fatal("Error giving [%s] the name [%s]: %s; the next run finishes the roll-over.",
              kTodayFile, kYesterdayFile, describe_error(error).c_str());
    return false;
  }
  for (int node : nodes) {
    log_line(" Updating usage file [%s].", usage_file_name(node).c_str());
    if (!put_usage_in_place(node)) return false;
  }
  // The moment goes into the settings only once every step is on the disk.
  if (!sync_folder(".")) {
    run_fatal("Error flushing the folder's names: %s; the next run finishes the roll-over.",
              describe_error(errno).c_str());
    return false;
  }
  Stamp& lastrun = settings().lastrun;
  if (lastrun.day < journal.moment.day) lastrun = journal.moment;
  if (!settings_persist() || !remove_file(kRolloverJournal)) {
    run_fatal("Error writing config file %s: %s; the next run finishes the roll-over.",
              kSettingsFileName, describe_error(errno).c_str());
    return false;
  }
  // The journal gone for good before a new today's list is made: come back
  // after a power cut, it would give that list yesterday's name.
  if (sync_folder(".")) return true;
  run_fatal("Error flushing the folder's names: %s; the roll-over is done, but its journal [%s] "
            "may come back after a power cut.",
            describe_error(errno).c_str(), kRolloverJournal);
  return false;
}

void remove_staged_images() {
  for (int node = 1; node <= kMaxNodes; ++node) remove_file(staged_name(usage_file_name(node)));
}

bool write_copy(const std::string& path, const std::string& bytes, std::string& why) {
  auto to = open_file(path, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (to && to->write(bytes.data(), bytes.size()) && to->sync()) return true;
  why = describe_error(errno);
  return false;
}

bool copy_file_into(const std::string& name, const std::string& folder, std::string& why) {
  auto from = open_file(name, OpenMode::kRead, Share::kDenyNone);
  if (!from) {
    if (!file_exists(name)) return true;
    why = describe_error(errno);
    return false;
  }
  int64_t size = from->size();
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (from->read(bytes.data(), bytes.size()) != bytes.size()) {
    why = describe_error(errno);
    return false;
  }
  return write_copy(folder + "/" + name, bytes, why);
}

// Before a roll-over of many days: copies of the usage files, the lists and
// the settings as they are, in a folder named after the moment, so that a
// clock set wrong can be undone by hand.
bool keep_copies(const std::vector<int>& nodes, int days, const Stamp& now) {
  uint16_t year;
  uint8_t month, day, hours, minutes, seconds;
  day_to_date(now.day, year, month, day);
  split_seconds(now.secs, hours, minutes, seconds);
  char folder[64];
  std::snprintf(folder, sizeof folder, "velmor-before-%04u%02u%02u-%02u%02u%02u", year, month,
                day, hours, minutes, seconds);
  std::vector<std::string> names = {kTodayFile, kYesterdayFile};
  for (int node : nodes) names.push_back(usage_file_name(node));
  std::string why;
  bool ok = make_directory(folder) || is_directory(folder);
  if (!ok) why = describe_error(errno);
  for (size_t i = 0; ok && i < names.size(); ++i) ok = copy_file_into(names[i], folder, why);
  // The settings as this run holds them (the file is locked by the run).
  if (ok) {
    auto image = encode_settings_file(settings());
    ok = write_copy(std::string(folder) + "/" + kSettingsFileName,
                    std::string(image.begin(), image.end()), why);
  }
  if (ok && !sync_folder(folder)) {
    why = describe_error(errno);
    ok = false;
  }
  if (!ok) {
    run_fatal("Cannot keep copies in [%s] before rolling %d days over: %s; the day is not rolled "
              "over.",
              folder, days, why.c_str());
    return false;
  }
  log_line("?Rolling %d days over, more than %d: the files as they were are in [%s].", days,
           kCopiesAbove, folder);
  return true;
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
  // The calls' journal names places in the lists that are about to move.
  if (!settle_stored_calls()) return false;
  // Images staged by a roll-over that stopped before its journal.
  remove_staged_images();
  std::vector<int> nodes = usage_nodes();
  Stamp now = stamp_now();
  for (int node : nodes) {
    if (node > settings().lines)
      log_line("?Usage file of node %d [%s] is above lines %d: it rolls over too.", node,
               usage_file_name(node).c_str(), settings().lines);
  }
  if (days > kCopiesAbove && !keep_copies(nodes, days, now)) return false;
  std::vector<NodeRoll> rolls(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    NodeRoll& roll = rolls[i];
    roll.node = nodes[i];
    std::string why;
    if (!stage_usage_file(days, roll, why)) {
      // Nothing has changed yet: the next run rolls the day over.
      run_fatal("Error reading usage file for node %d [%s] or writing it beside: %s; the day is "
                "not rolled over.",
                roll.node, roll.name.c_str(), why.c_str());
      rolls.clear();
      remove_staged_images();
      return false;
    }
  }

  Journal journal{now, file_exists(kTodayFile)};
  if (!write_journal(journal)) {
    run_fatal("Error writing roll-over journal [%s]: %s; the day is not rolled over.",
              kRolloverJournal, describe_error(errno).c_str());
    remove_file(kRolloverJournal);
    rolls.clear();
    remove_staged_images();
    return false;
  }
  return roll_from_journal(journal, nodes);
}

bool finish_day_roll_over() {
  if (!file_exists(kRolloverJournal)) return true;
  auto journal = read_journal();
  if (!journal || !stamp_valid(journal->moment)) {
    // Cut short while it was written: nothing after it had begun. A whole
    // one without a real moment is damaged, and dropped the same way.
    if (journal) log_line("?Roll-over journal [%s] damaged, removed.", kRolloverJournal);
    remove_file(kRolloverJournal);
    remove_staged_images();
    return true;
  }
  uint16_t year;
  uint8_t month, day;
  day_to_date(journal->moment.day, year, month, day);
  log_line("?Finishing the roll-over to %d/%d/%d that was cut short.", day, month, year);
  if (!settle_stored_calls()) return false;
  std::vector<int> nodes;
  for (int node = 1; node <= kMaxNodes; ++node)
    if (file_exists(staged_name(usage_file_name(node)))) nodes.push_back(node);
  return roll_from_journal(*journal, nodes);
}

void empty_todays_callers() {
  // Never emptied when it holds anything: after a roll-over it is gone.
  if (open_file(kTodayFile, OpenMode::kCreateKeep, Share::kDenyReadWrite)) {
    log_line(" Today's callers truncated file. [%s]", kTodayFile);
  } else {
    log_line("?Error truncating today's callers file. [%s]", kTodayFile);
  }
}

}  // namespace velmor
