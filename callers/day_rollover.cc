#include "callers/day_rollover.h"

#include <array>
#include <optional>
#include <vector>

#include "callers/caller_list.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "run/activity_log.h"
#include "run/run_lock.h"
#include "run/screen.h"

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

void stage_usage_file(int node, NodeRoll& roll) {
  roll.name = usage_file_name(node);
  // The waiting open retries any failure; a node that never had a call has
  // no file, and waiting for it would only hold up the run.
  if (file_exists(roll.name)) roll.held = open_waiting(roll.name, OpenMode::kReadWrite);
  if (!roll.held) return;
  UsageImage image;
  if (roll.held->read(roll.bytes.data(), roll.bytes.size()) < roll.bytes.size()) {
    // Never carry over what another node's file left in the image.
    roll.short_size = static_cast<long>(roll.held->size());
    image = new_usage_image();
  } else {
    decode_usage_image(roll.bytes.data(), image);
  }
  shift_usage_days(image);
  encode_usage_image(image, roll.bytes.data());
  auto staged = open_file(staged_name(roll.name), OpenMode::kCreateWrite, Share::kDenyReadWrite);
  roll.staged = staged && staged->write(roll.bytes.data(), roll.bytes.size()) && staged->sync();
}

// Puts the node's new image in place and logs what was done.
void finish_usage_file(int node, NodeRoll& roll) {
  log_line(" Updating usage file [%s].", roll.name.c_str());
  if (!roll.held) {
    log_line("!Error opening usage file for node %d, [%s].", node, roll.name.c_str());
    return;
  }
  if (roll.short_size >= 0)
    log_line("?Error usage file size is %ld, expecting %ld, resetting!", roll.short_size,
             static_cast<long>(kUsageFileSize));
  bool ok = roll.staged ? rename_file(staged_name(roll.name), roll.name)
                        // No room beside it: one write in place, not safe
                        // against a crash but better than no roll-over.
                        : roll.held->seek(0) && roll.held->write(roll.bytes.data(), roll.bytes.size());
  if (!ok) log_line("!Error writing usage file for node %d, [%s].", node, roll.name.c_str());
  roll.held.reset();
}

void roll_lists() {
  log_new(" Unlinking [%s].", kYesterdayFile);
  if (remove_file(kYesterdayFile)) log_more("  Ok.");
  log_new(" Renaming [%s]->[%s].", kTodayFile, kYesterdayFile);
  if (rename_file(kTodayFile, kYesterdayFile)) log_more("  Ok.");
}

// The day can no longer be rolled over twice: `lastrun` is on the disk.
void settle(const Journal& journal) {
  Stamp& lastrun = settings().lastrun;
  if (lastrun.day < journal.moment.day) lastrun = journal.moment;
  settings_persist();
  remove_file(kRolloverJournal);
}

}  // namespace

void shift_usage_days(UsageImage& image) {
  for (size_t slot = kUsageSlots - 1; slot > 0; --slot) image[slot] = image[slot - 1];
  image[0] = UsageDay{};
  image[0].inuse = 1;
}

void roll_day_over() {
  int lines = settings().lines;
  bool too_many = lines > kMaxNodes;
  if (too_many) lines = kMaxNodes;
  // Images staged by a roll-over that was cut short before its journal.
  for (int node = 1; node <= kMaxNodes; ++node) remove_file(staged_name(usage_file_name(node)));
  std::vector<NodeRoll> rolls(static_cast<size_t>(lines > 0 ? lines : 0));
  for (int node = 1; node <= lines; ++node) stage_usage_file(node, rolls[static_cast<size_t>(node - 1)]);

  Journal journal{stamp_now(), file_exists(kTodayFile)};
  if (!write_journal(journal)) {
    log_line("?Error writing roll-over journal [%s].", kRolloverJournal);
    remove_file(kRolloverJournal);
  }
  roll_lists();
  if (too_many) {
    // File names hold two hex digits; a larger count is a slip in the
    // control file.
    log_line("?Lines %d above %d, using %d", settings().lines, kMaxNodes, kMaxNodes);
  }
  for (int node = 1; node <= lines; ++node) finish_usage_file(node, rolls[static_cast<size_t>(node - 1)]);
  settle(journal);
}

void finish_day_roll_over() {
  if (!file_exists(kRolloverJournal)) return;
  auto journal = read_journal();
  if (!journal || !stamp_valid(journal->moment)) {
    // Cut short while it was written: nothing after it had begun. A whole
    // one without a real moment is damaged, and dropped the same way.
    if (journal) log_line("?Roll-over journal [%s] damaged, removed.", kRolloverJournal);
    remove_file(kRolloverJournal);
    return;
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
    if (file_exists(staged_name(name)) && !rename_file(staged_name(name), name))
      log_line("!Error writing usage file for node %d, [%s].", node, name.c_str());
  }
  settle(*journal);
}

void empty_todays_callers() {
  if (open_file(kTodayFile, OpenMode::kCreateWrite, Share::kDenyReadWrite)) {
    log_line(" Today's callers truncated file. [%s]", kTodayFile);
  } else {
    log_line("?Error truncating today's callers file. [%s]", kTodayFile);
  }
}

void run_maintenance(const std::string& path, bool maint_word, const Stamp& now) {
  if (maint_word) {
    screen_printf("* Maintenance ... ");
    log_line("*Maintenance.");
  } else {
    screen_eprintf("? LASTUSER file not found! - File=[%s]\n", path.c_str());
    log_line("?Error opening LASTUSER file, looking for [%s].", path.c_str());
  }
  const Stamp& lastrun = settings().lastrun;
  if (lastrun.day >= now.day || lastrun.day <= 0) {
    screen_printf("\n");
    return;
  }
  screen_printf("\xFE New day.\n");
  uint16_t year;
  uint8_t month, day;
  day_to_date(lastrun.day, year, month, day);
  log_new("*New day.");
  log_more("  Last run on %d/%d/%d.", day, month, year);
  roll_day_over();
  empty_todays_callers();
}

}  // namespace velmor
