#include "store/kept_calls.h"

#include <cstring>
#include <string>

namespace velmor {
namespace {

// Binds the call's key, who called when on which node, as ?1 to ?5.
void bind_key(Query& q, const KeptCall& call) {
  MaxUser user;
  decode_max_user(call.record.data(), user);
  q.bind(1, call.node).bind(2, user.name).bind(3, user.calls);
  q.bind(4, user.date).bind(5, user.time);
}

constexpr char kByKey[] =
    "node=?1 AND name=?2 AND calls=?3 AND logon_date=?4 AND logon_time=?5";

}  // namespace

Keeping keep_call(Database& db, const KeptCall& call) {
  {
    static const std::string sql = std::string("SELECT taken FROM kept WHERE ") + kByKey;
    Query found(db, sql.c_str());
    bind_key(found, call);
    if (found.next()) return found.integer(0) ? Keeping::kAlreadyTaken : Keeping::kAlreadyKept;
  }
  Query add(db,
            "INSERT INTO kept(node, name, calls, logon_date, logon_time, record, baud, local, "
            "kept_day, kept_secs) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  bind_key(add, call);
  add.bind_blob(6, call.record.data(), call.record.size());
  add.bind(7, call.baud).bind(8, call.local ? 1 : 0);
  add.bind(9, call.kept_at.day).bind(10, call.kept_at.secs);
  add.run();
  return Keeping::kKept;
}

std::vector<KeptCall> waiting_calls(Database& db) {
  std::vector<KeptCall> out;
  Query q(db,
          "SELECT node, record, baud, local, kept_day, kept_secs FROM kept WHERE taken = 0 "
          "ORDER BY kept_day, kept_secs, rowid");
  while (q.next()) {
    std::string record = q.blob(1);
    if (record.size() != kMaxUserSize) continue;  // not one of ours
    KeptCall call;
    call.node = static_cast<int>(q.integer(0));
    std::memcpy(call.record.data(), record.data(), kMaxUserSize);
    call.baud = static_cast<uint32_t>(q.integer(2));
    call.local = q.integer(3) != 0;
    call.kept_at = {static_cast<int32_t>(q.integer(4)), static_cast<int32_t>(q.integer(5))};
    out.push_back(call);
  }
  return out;
}

void mark_taken(Database& db, const KeptCall& call) {
  static const std::string sql = std::string("UPDATE kept SET taken = 1 WHERE ") + kByKey;
  Query q(db, sql.c_str());
  bind_key(q, call);
  q.run();
}

void forget_kept_before(Database& db, int32_t day) {
  Query q(db, "DELETE FROM kept WHERE taken = 1 AND kept_day < ?1");
  q.bind(1, day).run();
}

}  // namespace velmor
