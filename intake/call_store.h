// Storing a call taken in as one unit: its record in today's or yesterday's
// list, its minutes in the node's usage file, the last n callers list, the
// running totals and "velmor.ids" (which names the call, and the node's
// inbox entry, as taken in). Either the whole call is stored or none of it,
// whatever fails, whenever the run is killed and whenever the power goes.
//
// The new usage file, last n callers list and "velmor.ids" are first
// written whole beside their files ("<name>.new") and flushed to the disk; a
// failure there changes nothing. Then the journal "velmor.cjn" is written
// and flushed: the node, the list and the place the record goes to, the
// record, the new totals and which files were staged. That flush is the
// commit. From then on every step can be done again without harm: the
// record is written at its place (and flushed), the totals are set (not
// added) and flushed, and each staged file is renamed over its file while it
// still exists. A step that fails in the run that took the call in is undone
// (the list cut back, the totals restored, the staged files removed); a run
// killed after the journal is finished by the next run.
#ifndef VELMOR_INTAKE_CALL_STORE_H_
#define VELMOR_INTAKE_CALL_STORE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/caller_list.h"
#include "formats/usage_file.h"

namespace velmor {

inline constexpr char kCallJournal[] = "velmor.cjn";

// The list a call's record goes into: by its log-on day, or none for a call
// older than yesterday (its lists are gone; its minutes and totals count).
enum class CallList : uint8_t { kToday = 0, kYesterday = 1, kNone = 2 };
// "velmor.dat", "velmor2.dat"; nullptr for none.
const char* call_list_file(CallList list);

struct CallStore {
  int node = 1;
  CallList list = CallList::kToday;
  uint32_t list_at = 0;  // the record's place in the list
  std::array<uint8_t, kCallerRecordSize> record{};
  std::optional<UsageImage> usage;          // the node's new usage file
  std::optional<std::string> last_callers;  // the new "lastcall.dat"
  std::string taken;                        // the new "velmor.ids"
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
  bool sort = false;  // the list is out of order once the record is in
};

enum class Stored {
  kStored,     // the whole call is stored
  kNotStored,  // a step failed (reported); nothing of the call is kept
  kPending,    // the call is committed but could not be finished (reported);
               // the next run finishes it, and this run must change nothing more
};

Stored store_call(const CallStore& call);

// Finishes the call of a run that was killed after its journal; nothing
// when there is none. `sort_today` or `sort_yesterday` is set when that list
// is to be sorted. False when it could not be finished (reported as a run
// that cannot go on); the journal is kept for the next run.
bool finish_stored_call(bool& sort_today, bool& sort_yesterday);

// The journal's bytes and back (for tests and the fuzz targets); none when
// the bytes are not a whole journal.
std::string encode_call_journal(const CallStore& call, bool usage, bool last_callers);
struct CallJournal {
  int node = 1;
  CallList list = CallList::kToday;
  uint32_t list_at = 0;
  std::array<uint8_t, kCallerRecordSize> record{};
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
  bool usage = false;
  bool last_callers = false;
  bool sort = false;
};
std::optional<CallJournal> decode_call_journal(const std::string& bytes);

}  // namespace velmor

#endif  // VELMOR_INTAKE_CALL_STORE_H_
