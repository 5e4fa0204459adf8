// The calls kept from the nodes' last-user files: the first thing a call's
// run does, before anything that may refuse it, is to keep the call here,
// flushed, because the BBS writes over the file at the node's next log-off.
// A call is kept once, by who called when on which node: keeping it again
// changes nothing. The first run that can takes it in (calls taken in:
// call_rows.h) and marks it taken.
#ifndef VELMOR_STORE_KEPT_CALLS_H_
#define VELMOR_STORE_KEPT_CALLS_H_

#include <array>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "formats/max_user.h"
#include "store/database.h"

namespace velmor {

struct KeptCall {
  int node = 1;
  uint32_t baud = 0;
  bool local = false;  // letter L: its minutes are not recorded
  Stamp kept_at;
  std::array<uint8_t, kMaxUserSize> record{};  // the classic layout
};

enum class Keeping {
  kKept,          // kept now
  kAlreadyKept,   // kept by an earlier run, not yet taken in
  kAlreadyTaken,  // kept and taken in already
};

// Keeps the call unless it is kept already; the caller commits.
Keeping keep_call(Database& db, const KeptCall& call);

// The calls kept and not yet taken in, in the order they were kept.
std::vector<KeptCall> waiting_calls(Database& db);

void mark_taken(Database& db, const KeptCall& call);

// Forgets calls taken in before `day`: the calls taken in keep who called
// when, which is all a last-user file left unchanged for weeks needs.
void forget_kept_before(Database& db, int32_t day);

}  // namespace velmor

#endif  // VELMOR_STORE_KEPT_CALLS_H_
