// The calls of one take-in, added to the store in one transaction: each
// call's record placed in its log-on day's list, its own share worked out
// where the record counts the caller's whole day, its minutes spread into
// its node's hours, the running totals and the last n callers list
// followed. A call the store holds already (by its node and who called
// when, whichever source brought it) is passed over.
#ifndef VELMOR_INTAKE_CALL_BATCH_H_
#define VELMOR_INTAKE_CALL_BATCH_H_

#include <cstdint>
#include <map>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "formats/max_user.h"
#include "store/call_rows.h"
#include "store/database.h"

namespace velmor {

struct BatchCall {
  CallerRecord caller;  // line and baud set; onfor and dnkb as the source gives them
  int node = 1;
  bool local = false;       // letter L: no usage recorded
  bool day_counts = false;  // onfor and dnkb count the caller's whole day (a last-user
                            // record): the day's earlier calls are taken off
  bool quiet = false;       // no log lines of its own (calls taken in by the thousand)
  int source = kFromLastUser;
  uint32_t kbup = 0;        // kilobytes uploaded, where a caller log says
};

// The day whose callers list holds a call: its log-on day, or today for a
// date that is no date or lies after today (a clock set wrong).
int32_t list_day_of(const CallerRecord& caller, int32_t today);

class CallBatch {
 public:
  CallBatch(Database& db, int32_t today) : db_(db), today_(today) {}

  // Takes the call in; false when the store holds it already.
  bool add(BatchCall call);
  size_t size() const { return calls_; }

  // Stores the running totals; the caller commits.
  void finish();
  // Logs each call as added, once the transaction is committed.
  void log_added() const;

 private:
  struct Added {
    std::string name;
    bool new_user = false;
    long blocks = 0;  // the last n callers list's records with the caller; 0: not listed
  };
  void load();
  void record_usage(const BatchCall& call);
  // What an hour holds, the batch's minutes included.
  int32_t minutes_held(int node, int32_t day, int hour);

  Database& db_;
  int32_t today_;
  bool loaded_ = false;
  uint32_t totalonfor_ = 0, newusers_ = 0;
  int64_t next_seq_ = 1;
  long listed_ = 0;  // records in the last callers list, up to its length
  // The batch's minutes by node, day and hour, and the nodes they went to
  // with the first day of each: stored once, at the end, however many
  // calls a caller log brings.
  std::map<std::tuple<int, int32_t, int>, int32_t> minutes_;
  std::map<int, int32_t> since_;
  size_t calls_ = 0;
  std::vector<Added> added_;
};

}  // namespace velmor

#endif  // VELMOR_INTAKE_CALL_BATCH_H_
