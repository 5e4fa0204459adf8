// Minutes online by node, day and hour, and the nodes that have a usage
// file with the first day each file reaches: what the usage files are
// written from, for any day.
#ifndef VELMOR_STORE_USAGE_ROWS_H_
#define VELMOR_STORE_USAGE_ROWS_H_

#include <cstdint>
#include <vector>

#include "formats/usage_file.h"
#include "store/database.h"

namespace velmor {

// The minutes a node's hour of a day holds.
int32_t minutes_at(Database& db, int node, int32_t day, int hour);

// Adds minutes to a node's hour of a day.
void add_minutes(Database& db, int node, int32_t day, int hour, int32_t minutes);

// Notes that the node has a usage file reaching back to `since` (an earlier
// day than noted before moves it back; a later one changes nothing), and
// that its minutes changed.
void note_node(Database& db, int node, int32_t since);

// Whether the node has a usage file.
bool has_usage_file(Database& db, int node);

// Every node with a usage file, the first day its file reaches and its
// generation.
struct UsageNode {
  int node = 1;
  int32_t since = 0;
  int64_t generation = 0;  // grows with every change to the node's minutes
};
std::vector<UsageNode> usage_node_list(Database& db);

// The node's usage file as of `today`: slot k holds the day k - 1 days
// before it, in use from the first day the file reaches (slots 0 and 1
// always); slot 0 holds no minutes.
UsageImage usage_image(Database& db, int node, int32_t since, int32_t today);

}  // namespace velmor

#endif  // VELMOR_STORE_USAGE_ROWS_H_
