#include "store/usage_rows.h"

namespace velmor {

int32_t minutes_at(Database& db, int node, int32_t day, int hour) {
  Query q(db, "SELECT minutes FROM usage WHERE node=?1 AND day=?2 AND hour=?3");
  q.bind(1, node).bind(2, day).bind(3, hour);
  return q.next() ? static_cast<int32_t>(q.integer(0)) : 0;
}

void add_minutes(Database& db, int node, int32_t day, int hour, int32_t minutes) {
  Query q(db,
          "INSERT INTO usage(node, day, hour, minutes) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT(node, day, hour) DO UPDATE SET minutes = minutes + excluded.minutes");
  q.bind(1, node).bind(2, day).bind(3, hour).bind(4, minutes);
  q.run();
}

void note_node(Database& db, int node, int32_t since) {
  Query q(db,
          "INSERT INTO nodes(node, since) VALUES (?1, ?2) "
          "ON CONFLICT(node) DO UPDATE SET since = min(since, excluded.since), "
          "generation = generation + 1");
  q.bind(1, node).bind(2, since);
  q.run();
}

bool has_usage_file(Database& db, int node) {
  Query q(db, "SELECT 1 FROM nodes WHERE node=?1");
  q.bind(1, node);
  return q.next();
}

std::vector<UsageNode> usage_node_list(Database& db) {
  std::vector<UsageNode> out;
  Query q(db,
          "SELECT node, since, generation FROM nodes WHERE node BETWEEN 1 AND 255 ORDER BY node");
  while (q.next())
    out.push_back({static_cast<int>(q.integer(0)), static_cast<int32_t>(q.integer(1)),
                   q.integer(2)});
  return out;
}

UsageImage usage_image(Database& db, int node, int32_t since, int32_t today) {
  UsageImage image = new_usage_image();
  const auto last = static_cast<int32_t>(kUsageSlots) - 1;
  for (int32_t slot = 2; slot <= last && today - slot + 1 >= since; ++slot)
    image[static_cast<size_t>(slot)].inuse = 1;
  Query q(db,
          "SELECT day, hour, minutes FROM usage WHERE node=?1 AND day BETWEEN ?2 AND ?3 "
          "AND hour BETWEEN 0 AND 23");
  q.bind(1, node).bind(2, today - last + 1).bind(3, today);
  while (q.next()) {
    auto slot = static_cast<size_t>(today - q.integer(0) + 1);
    image[slot].minutes[static_cast<size_t>(q.integer(1))] = static_cast<int32_t>(q.integer(2));
  }
  return image;
}

}  // namespace velmor
