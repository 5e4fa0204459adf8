// Calls gathered into one unit (call_store.h): each call's record placed at
// the end of its log-on day's list, its minutes spread into its node's
// usage image, the last n callers list and the running totals followed in
// memory, so that a caller log's thousands of calls cost one unit, and the
// files are read once each however many calls go in.
#ifndef VELMOR_INTAKE_CALL_BATCH_H_
#define VELMOR_INTAKE_CALL_BATCH_H_

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/caller_list.h"
#include "formats/usage_file.h"
#include "intake/call_store.h"

namespace velmor {

struct BatchCall {
  CallerRecord caller;  // line and baud set; onfor and dnkb as the source gives them
  int node = 1;
  bool local = false;       // letter L: no usage recorded
  bool day_counts = false;  // onfor and dnkb count the caller's whole day (a last-user
                            // record): the day's earlier calls in the list are taken off
  bool quiet = false;       // no log lines of its own (calls taken in by the thousand)
};

// The list of a call's log-on day as seen from `today`: a date that is no
// date, or lies after today (a clock set wrong), counts as today's.
CallList list_of(const CallerRecord& caller, int32_t today);

class CallBatch {
 public:
  explicit CallBatch(int32_t today) : today_(today) {}

  // Adds the call; false when it cannot be stored (reported), and then
  // nothing of it is in the batch.
  bool add(BatchCall call);
  size_t size() const { return calls_; }

  // Stores the calls and `taken` (the new "velmor.ids") as one unit, then
  // logs each call as added.
  Stored store(const std::string& taken);
  bool sort_today() const { return lists_[0].append.sort; }
  bool sort_yesterday() const { return lists_[1].append.sort; }

 private:
  struct Earlier {
    std::string name;
    int mday = 0;
    uint16_t onfor = 0;
    uint32_t dnkb = 0;
  };
  struct ListState {
    bool loaded = false;
    uint32_t max_key = 0;
    std::vector<Earlier> earlier;  // the list's records, those of the batch too
    ListAppend append;
  };
  struct Added {
    std::string name;
    bool new_user = false;
    long blocks = 0;  // the last n callers list's records in memory; 0: not listed
  };

  ListState& list_state(CallList which);
  bool usage_for(const BatchCall& call, int slot);
  bool load_last_callers();
  // The blocks the list holds in memory once the caller is in.
  long add_to_last_callers(const CallerRecord& caller);

  int32_t today_;
  std::array<ListState, 2> lists_;
  std::map<int, UsageImage> usage_;
  bool last_loaded_ = false;
  bool last_changed_ = false;
  std::deque<CallerRecord> last_callers_;  // oldest first
  std::optional<uint32_t> totalonfor_, newusers_;
  size_t calls_ = 0;
  std::vector<Added> added_;  // the calls that say so in the log
};

}  // namespace velmor

#endif  // VELMOR_INTAKE_CALL_BATCH_H_
