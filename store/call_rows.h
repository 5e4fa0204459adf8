// The calls taken in: each once, whichever source brought it (a last-user
// file, a caller log, or the files of an earlier version), known by its
// node and who called when. A row holds the record the callers lists show,
// the day whose list holds it, and its place in the last callers list.
#ifndef VELMOR_STORE_CALL_ROWS_H_
#define VELMOR_STORE_CALL_ROWS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/max_user.h"
#include "store/database.h"

namespace velmor {

// Who called when: the name, the caller's number of calls (one more with
// every call, so two calls at the same clock time are told apart) and the
// log-on date and time words, as the BBS wrote them.
struct CallId {
  std::string name;
  uint16_t calls = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  bool operator==(const CallId&) const = default;
};

CallId call_id_of(const MaxUser& caller);

// Whether `a` and `b` name one call: the same number of calls, log-on date
// and log-on minute, and names equal (or `alias` equal to `a`'s name, when
// the BBS names its callers by their aliases).
bool same_call(const CallId& a, const CallId& b, std::string_view alias = {});

// Where a row came from.
inline constexpr int kFromLastUser = 1;
inline constexpr int kFromCallerLog = 2;
inline constexpr int kFromEarlierVersion = 4;

struct CallRow {
  int node = 1;
  CallId id;
  std::string alias;
  std::optional<int32_t> day;  // the day whose list holds it
  std::string record;          // 240 bytes, or empty when only `id` is known
  uint32_t onfor = 0;
  uint32_t kbdown = 0;
  uint32_t kbup = 0;
  std::optional<int64_t> last_seq;
  int source = kFromLastUser;
};

// Whether a call of the node with the same number of calls, log-on date
// and log-on minute is taken in, by a name or alias that `id.name` or
// `alias` gives (a caller log names callers by their aliases where the BBS
// does).
bool holds_call(Database& db, int node, const CallId& id, std::string_view alias);

void insert_call(Database& db, const CallRow& row);

// Sets the place of the row of this call (as holds_call finds it) in the
// last callers list; false when there is no such row without a place.
bool place_in_last_callers(Database& db, int node, const CallId& id, int64_t seq);

// The records of a day's list, by log-on date and time, then in the order
// they were taken in.
std::vector<std::string> day_records(Database& db, int32_t day);

// What changes whenever a day's list does: the newest call taken into it
// (calls are only ever added); 0 for an empty list.
int64_t day_generation(Database& db, int32_t day);
// The same, known to have been `known` (above 0) before: only the calls
// taken in since are looked at, not the whole day.
int64_t day_generation_since(Database& db, int32_t day, int64_t known);

// A call of a day's list taken in after another call, and how many of the
// list's calls up to that one come after it in the list (a later log-on).
struct LaterRecord {
  std::string record;
  int64_t before = 0;
};
// The calls of a day's list taken in after call `known`, in the list's
// order: with the list as it stood at `known` they make the list of now.
std::vector<LaterRecord> day_records_since(Database& db, int32_t day, int64_t known);

// The newest `n` records of the last callers list, oldest first.
std::vector<std::string> last_callers_records(Database& db, int n);
int64_t next_last_seq(Database& db);

// The minutes and kilobytes of the earlier calls in a day's list of the
// caller of that name, on the same day of the month.
struct EarlierShare {
  uint32_t onfor = 0;
  uint32_t dnkb = 0;
};
std::vector<EarlierShare> earlier_calls(Database& db, int32_t day, std::string_view name,
                                        int mday);

// Forgets the records of the calls of the days from `from` to before
// `until`, taken in before the call `first_kept_call`, that the last callers
// list does not need (no place, or one below `first_kept_place`): who
// called when, and the figures, stay.
void forget_records(Database& db, int32_t from, int32_t until, int64_t first_kept_call,
                    int64_t first_kept_place);

// The number the next call taken in gets.
int64_t next_call_id(Database& db);

// Whether the node has any call taken in.
bool node_has_calls(Database& db, int node);

// The log-on moment (date word high, time word low) of the node's newest
// call taken in from a caller log; 0 when there is none.
uint32_t last_log_call(Database& db, int node);

}  // namespace velmor

#endif  // VELMOR_STORE_CALL_ROWS_H_
