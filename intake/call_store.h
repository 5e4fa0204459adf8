// Storing calls taken in as one unit: their records at the end of today's
// and yesterday's lists, the new usage files of their nodes, the last n
// callers list, the running totals and "velmor.ids" (which names the calls,
// the nodes' inbox entries and the caller logs' positions as taken in).
// Either the whole unit is stored or none of it, whatever fails, whenever
// the run is killed and whenever the power goes. A unit carries one call,
// or the many that a caller log brings at once.
//
// The journal "velmor.cjn" holds all of a unit: the records and the places
// they go to, the new totals and the new files whole. The new files are
// first written beside theirs ("<name>.new"); a failure there changes
// nothing. Then the unit is appended to the journal and flushed to the
// disk: that flush is the commit, and the only one a unit waits for. Then
// the records are written at their places, the totals set and the new
// files renamed into place, none of it flushed, and the unit marked as
// applied. A step that fails before the renames is undone (the lists cut
// back, the totals restored, the unit taken out of the journal).
//
// The journal keeps its units while the system runs: a unit applied whole
// in the same boot of the system is in the files. When the journal has
// grown long, and before the day is rolled over, it is settled: all its
// units wrote is flushed (by then the system has mostly written it already,
// having been told to start at once), and the journal begins again. A run
// that finds units not applied, or written in another boot (a power cut
// came between), first writes again whatever of them is not in the files,
// from the journal. So a call costs one flush of its own, and a power cut
// at any moment loses nothing committed.
#ifndef VELMOR_INTAKE_CALL_STORE_H_
#define VELMOR_INTAKE_CALL_STORE_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/caller_list.h"
#include "formats/usage_file.h"

namespace velmor {

inline constexpr char kCallJournal[] = "velmor.cjn";

// The list a call's record goes into: by its log-on day, or none for a call
// older than yesterday (its lists are gone; its minutes and totals count).
enum class CallList : uint8_t { kToday = 0, kYesterday = 1, kNone = 2 };
// "velmor.dat", "velmor2.dat"; nullptr for none.
const char* call_list_file(CallList list);

// Records that go to the end of one list.
struct ListAppend {
  uint32_t at = 0;      // where the first goes: after the list's last whole record
  std::string records;  // whole 240-byte records, in order
  bool sort = false;    // the list is out of order once they are in
  bool operator==(const ListAppend&) const = default;
};

struct CallStore {
  std::array<ListAppend, 2> lists;          // today's, yesterday's
  std::map<int, UsageImage> usage;          // the nodes' new usage files
  std::optional<std::string> last_callers;  // the new "lastcall.dat"
  std::string taken;                        // the new "velmor.ids"
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
};

enum class Stored {
  kStored,     // the whole unit is stored
  kNotStored,  // a step failed (reported); nothing of it is kept
  kPending,    // the unit is committed but could not be finished (reported);
               // the next run finishes it, and this run must change nothing more
};

Stored store_call(const CallStore& call);

// What a run does first with the journal: units not applied, or written in
// another boot of the system, are written again where they are not in the
// files, and the journal is settled; nothing when there is none, or all is
// in place. `sort_today` or `sort_yesterday` is set when that list had
// records written again (and yesterday's too when a unit left it to be
// sorted). False when it could not be done (reported as a run that cannot
// go on); the journal is kept for the next run.
bool finish_stored_call(bool& sort_today, bool& sort_yesterday);

// Flushes all that the journal's units wrote and removes it: before the
// lists are rolled over, whose places it names. False when that failed
// (reported as a run that cannot go on).
bool settle_stored_calls();

// A file a unit puts in place whole, by the name the run uses for it.
struct FileImage {
  std::string name;
  std::string bytes;
  bool operator==(const FileImage&) const = default;
};

// The journal: all that a unit does.
struct CallJournal {
  std::array<ListAppend, 2> lists;
  std::vector<FileImage> images;     // the new files, whole
  std::vector<std::string> staged;   // a journal of an older program: the files it
                                     // staged beside theirs, flushed
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
  std::string boot;      // the boot of the system that wrote it
  bool applied = false;  // as the journal says (not part of a unit's bytes)
};

// The journal's bytes and back (for tests and the fuzz targets); none when
// the bytes are not a whole journal. Journals of one call that an older
// program wrote are read too.
std::string encode_call_journal(const CallJournal& journal);
std::optional<CallJournal> decode_call_journal(const std::string& bytes);
CallJournal journal_of(const CallStore& call);

}  // namespace velmor

#endif  // VELMOR_INTAKE_CALL_STORE_H_
