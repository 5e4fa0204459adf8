#include "formats/caller_list.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <memory>
#include <new>
#include <optional>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "config/settings.h"
#include "platform/coding.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/record_reader.h"

namespace velmor {

int compare_call_times(const CallerRecord& a, const CallerRecord& b) {
  if (a.date != b.date) return a.date > b.date ? 1 : -1;
  return a.time > b.time ? 1 : -1;
}

namespace {

struct RawRecord {
  std::array<uint8_t, kCallerRecordSize> bytes;
  uint32_t key() const {
    return call_time_key(decode_u16(bytes.data() + user_offset::date),
                         decode_u16(bytes.data() + user_offset::time));
  }
};
static_assert(sizeof(RawRecord) == kCallerRecordSize, "records are read as one block");

void sort_open_file(File& file, const std::string& path) {
  int64_t size = file.size();
  size_t count = size > 0 ? static_cast<size_t>(size) / kCallerRecordSize : 0;
  std::unique_ptr<RawRecord[]> room(new (std::nothrow) RawRecord[count == 0 ? 1 : count]);
  if (!room) {
    log_line("!Allocation error, need %ld.", static_cast<long>(count * kCallerRecordSize));
    note_error("Not enough memory to sort [%s]; it stays as it was.", path.c_str());
    return;
  }
  file.seek(0);
  // A file that shrank meanwhile: sort the whole records that came.
  count = file.read(room.get(), count * kCallerRecordSize) / kCallerRecordSize;
  if (count < 2) return;
  std::stable_sort(room.get(), room.get() + count,
                   [](const RawRecord& a, const RawRecord& b) { return a.key() < b.key(); });
  // Replaced whole while the old file is held: a crash in the middle never
  // leaves a list with a call twice or a call lost. A partial record at the
  // end goes along unchanged, where the next intake writes over it.
  std::string image(reinterpret_cast<const char*>(room.get()), count * kCallerRecordSize);
  char tail[kCallerRecordSize];
  image.append(tail, file.read(tail, sizeof tail));
  if (!replace_held_file(file, path, image.data(), image.size())) {
    int error = errno;
    log_line("!Error writing callers file [%s].", path.c_str());
    note_error("Error writing callers file [%s]: %s; it stays as it was, unsorted.", path.c_str(),
               describe_error(error).c_str());
  }
}

}  // namespace

void sort_callers_file(const std::string& path) {
  screen_printf("\xFE Sorting Callers List ... ");
  // A missing list is not worth the waiting open's retries.
  std::optional<File> file;
  if (!file_exists(path)) {
    // Nothing to sort yet.
    log_line("?No callers file [%s] yet.", path.c_str());
  } else if (!(file = open_waiting(path, OpenMode::kReadWrite, settings().timeout))) {
    int error = errno;
    log_line("!Error opening callers file [%s].", path.c_str());
    note_error("Error opening callers file [%s]: %s; it is not sorted.", path.c_str(),
               describe_error(error).c_str());
  } else {
    sort_open_file(*file, path);
  }
  screen_printf("Done.\n");
}

}  // namespace velmor
