#include "store/call_rows.h"

namespace velmor {
namespace {

// The same call: node, number of calls, log-on date and minute, and a name
// that either side gives as its name or alias.
constexpr char kSameCall[] =
    "node=?1 AND calls=?2 AND logon_date=?3 AND (logon_time >> 5)=?4 AND "
    "(name=?5 OR (alias<>'' AND alias=?5) OR (?6<>'' AND (name=?6 OR alias=?6)))";

void bind_same_call(Query& q, int node, const CallId& id, std::string_view alias) {
  q.bind(1, node).bind(2, id.calls).bind(3, id.date).bind(4, id.time >> 5);
  q.bind(5, id.name).bind(6, alias);
}

uint16_t u16_at(const std::string& record, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(record[offset]) |
                               static_cast<uint8_t>(record[offset + 1]) << 8);
}

}  // namespace

CallId call_id_of(const MaxUser& caller) {
  return CallId{caller.name, caller.calls, caller.date, caller.time};
}

bool same_call(const CallId& a, const CallId& b, std::string_view alias) {
  return a.calls == b.calls && a.date == b.date && (a.time >> 5) == (b.time >> 5) &&
         (a.name == b.name || (!alias.empty() && a.name == alias));
}

bool holds_call(Database& db, int node, const CallId& id, std::string_view alias) {
  static const std::string sql = std::string("SELECT 1 FROM calls WHERE ") + kSameCall;
  Query q(db, sql.c_str());
  bind_same_call(q, node, id, alias);
  return q.next();
}

void insert_call(Database& db, const CallRow& row) {
  Query q(db,
          "INSERT INTO calls(node, name, alias, calls, logon_date, logon_time, day, record, "
          "onfor, kbdown, kbup, last_seq, source) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  q.bind(1, row.node).bind(2, row.id.name).bind(3, row.alias).bind(4, row.id.calls);
  q.bind(5, row.id.date).bind(6, row.id.time);
  if (row.day) {
    q.bind(7, *row.day);
  } else {
    q.bind_null(7);
  }
  if (row.record.empty()) {
    q.bind_null(8);
  } else {
    q.bind_blob(8, row.record.data(), row.record.size());
  }
  q.bind(9, row.onfor).bind(10, row.kbdown).bind(11, row.kbup);
  if (row.last_seq) {
    q.bind(12, *row.last_seq);
  } else {
    q.bind_null(12);
  }
  q.bind(13, row.source);
  q.run();
}

bool place_in_last_callers(Database& db, int node, const CallId& id, int64_t seq) {
  static const std::string sql =
      std::string("UPDATE calls SET last_seq=?7 WHERE id = (SELECT id FROM calls WHERE ") +
      kSameCall + " AND last_seq IS NULL AND record IS NOT NULL ORDER BY id LIMIT 1)";
  Query q(db, sql.c_str());
  bind_same_call(q, node, id, "");
  q.bind(7, seq);
  return q.run() && db.changes() > 0;
}

std::vector<std::string> day_records(Database& db, int32_t day) {
  std::vector<std::string> out;
  Query q(db,
          "SELECT record FROM calls WHERE day=?1 AND record IS NOT NULL "
          "ORDER BY logon_date, logon_time, id");
  q.bind(1, day);
  while (q.next()) out.push_back(q.blob(0));
  return out;
}

int64_t day_generation(Database& db, int32_t day) {
  // A call in a day's list always has its record: the index answers alone.
  Query q(db, "SELECT coalesce(max(id), 0) FROM calls WHERE day=?1");
  q.bind(1, day);
  return q.next() ? q.integer(0) : 0;
}

int64_t day_generation_since(Database& db, int32_t day, int64_t known) {
  // By the calls' order (+day keeps the day's index out of it): the calls
  // since are a few, the day's may be thousands.
  Query q(db, "SELECT coalesce(max(id), ?2) FROM calls WHERE id > ?2 AND +day = ?1");
  q.bind(1, day).bind(2, known);
  return q.next() ? q.integer(0) : known;
}

std::vector<LaterRecord> day_records_since(Database& db, int32_t day, int64_t known) {
  // The counts walk the day's index from the call's log-on on (a later
  // date, then a later time of its date: one range each, where a compared
  // pair would walk the whole date): a call taken in now has mostly the
  // latest log-on, and nothing to count.
  std::vector<LaterRecord> out;
  Query q(db,
          "SELECT c.record, "
          "(SELECT count(*) FROM calls o WHERE o.day = ?1 AND o.logon_date > c.logon_date "
          "AND o.id <= ?2) + "
          "(SELECT count(*) FROM calls o WHERE o.day = ?1 AND o.logon_date = c.logon_date "
          "AND o.logon_time > c.logon_time AND o.id <= ?2) "
          "FROM calls c WHERE c.id > ?2 AND +c.day = ?1 AND c.record IS NOT NULL "
          "ORDER BY c.logon_date, c.logon_time, c.id");
  q.bind(1, day).bind(2, known);
  while (q.next()) out.push_back({q.blob(0), q.integer(1)});
  return out;
}

std::vector<std::string> last_callers_records(Database& db, int n) {
  std::vector<std::string> out;
  Query q(db,
          "SELECT record FROM (SELECT record, last_seq FROM calls WHERE last_seq IS NOT NULL "
          "AND record IS NOT NULL ORDER BY last_seq DESC LIMIT ?1) ORDER BY last_seq");
  q.bind(1, n);
  while (q.next()) out.push_back(q.blob(0));
  return out;
}

int64_t next_last_seq(Database& db) {
  Query q(db, "SELECT coalesce(max(last_seq), 0) + 1 FROM calls WHERE last_seq IS NOT NULL");
  return q.next() ? q.integer(0) : 1;
}

std::vector<EarlierShare> earlier_calls(Database& db, int32_t day, std::string_view name,
                                        int mday) {
  std::vector<EarlierShare> out;
  Query q(db, "SELECT record, onfor, kbdown FROM calls WHERE day=?1 AND name=?2 ORDER BY id");
  q.bind(1, day).bind(2, name);
  while (q.next()) {
    std::string record = q.blob(0);
    if (record.size() != kMaxUserSize || (u16_at(record, user_offset::date) & 0x1F) != mday)
      continue;
    out.push_back({static_cast<uint32_t>(q.integer(1)), static_cast<uint32_t>(q.integer(2))});
  }
  return out;
}

void forget_records(Database& db, int32_t from, int32_t until, int64_t first_kept_call,
                    int64_t first_kept_place) {
  Query q(db,
          "UPDATE calls SET record = NULL WHERE day >= ?1 AND day < ?2 AND record IS NOT NULL "
          "AND id < ?3 AND (last_seq IS NULL OR last_seq < ?4)");
  q.bind(1, from).bind(2, until).bind(3, first_kept_call).bind(4, first_kept_place);
  q.run();
}

int64_t next_call_id(Database& db) {
  Query q(db, "SELECT coalesce(max(id), 0) + 1 FROM calls");
  return q.next() ? q.integer(0) : 1;
}

bool node_has_calls(Database& db, int node) {
  Query q(db, "SELECT 1 FROM calls WHERE node=?1 LIMIT 1");
  q.bind(1, node);
  return q.next();
}

uint32_t last_log_call(Database& db, int node) {
  Query q(db,
          "SELECT logon_date, logon_time FROM calls WHERE node=?1 AND (source & 2) <> 0 "
          "ORDER BY logon_date DESC, logon_time DESC LIMIT 1");
  q.bind(1, node);
  if (!q.next()) return 0;
  return static_cast<uint32_t>(q.integer(0)) << 16 | static_cast<uint32_t>(q.integer(1));
}

}  // namespace velmor
