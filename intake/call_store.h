// Storing calls taken in as one unit: their records at the end of today's
// and yesterday's lists, the new usage files of their nodes, the last n
// callers list, the running totals and "velmor.ids" (which names the calls,
// the nodes' inbox entries and the caller logs' positions as taken in).
// Either the whole unit is stored or none of it, whatever fails, whenever
// the run is killed and whenever the power goes. A unit carries one call,
// or the many that a caller log brings at once.
//
// The new usage files, last n callers list and "velmor.ids" are first
// written whole beside their files ("<name>.new") and flushed to the disk; a
// failure there changes nothing. Then the journal "velmor.cjn" is written
// and flushed: the records and the places they go to, the new totals and
// which files were staged. That flush is the commit. From then on every
// step can be done again without harm: the records are written at their
// places (and flushed), the totals are set (not added) and flushed, and
// each staged file is renamed over its file while it still exists. A step
// that fails in the run that took the calls in is undone (the lists cut
// back, the totals restored, the staged files removed); a run killed after
// the journal is finished by the next run.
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

// Finishes the unit of a run that was killed after its journal; nothing
// when there is none. `sort_today` or `sort_yesterday` is set when that list
// is to be sorted. False when it could not be finished (reported as a run
// that cannot go on); the journal is kept for the next run.
bool finish_stored_call(bool& sort_today, bool& sort_yesterday);

// The journal: what a unit does, without the staged files' bytes.
struct CallJournal {
  std::array<ListAppend, 2> lists;
  std::vector<int> usage_nodes;  // whose usage files were staged
  bool last_callers = false;
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
};

// The journal's bytes and back (for tests and the fuzz targets); none when
// the bytes are not a whole journal. Journals of one call that an older
// program wrote are read too.
std::string encode_call_journal(const CallJournal& journal);
std::optional<CallJournal> decode_call_journal(const std::string& bytes);
CallJournal journal_of(const CallStore& call);

}  // namespace velmor

#endif  // VELMOR_INTAKE_CALL_STORE_H_
