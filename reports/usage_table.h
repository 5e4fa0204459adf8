// The usage table: minutes online summed per node and hour of the day over a
// number of days, read from the node usage files. Row 0 is the whole system,
// row i node i. Beside it the peak table holds, per row and hour, the
// busiest single day's minutes in that hour, scaled to the period (times the
// days gathered) so that it compares with the sums: it lies above a sum
// exactly where one day was busier than the period's average day.
#ifndef VELMOR_REPORTS_USAGE_TABLE_H_
#define VELMOR_REPORTS_USAGE_TABLE_H_

#include <array>
#include <cstdint>
#include <vector>

namespace velmor {

inline constexpr int kUsageRows = 256;  // the system and at most 255 nodes

using UsageRow = std::array<int32_t, 24>;
using UsageRows = std::array<UsageRow, kUsageRows>;

struct UsageTable {
  UsageRows sums{};
  UsageRows peaks{};
  UsageRows busiest{};  // the busiest single day's minutes, not scaled
};

// The table that gather_usage fills; it lives for the process.
UsageTable& usage_table();

// The nodes the usage reports show, in order: 1 to the setting `lines` (at
// most 255), and every node above it, up to 255, that has a usage file in
// the working folder. The intake writes one for every node that has had a
// call, so a node numbered apart (node 10 kept for the sysop) or one above
// a `lines` set too low still counts in the system's minutes.
std::vector<int> usage_nodes();

// Like usage_nodes, and logs "?Lines %d above 255, using 255" when the
// setting is above what the table holds.
std::vector<int> usage_nodes_logged();

// Clears the table and fills it from the usage files of the usage_nodes(),
// at most `days` days of each (today first). A missing file (of a node up
// to `lines`) is made through make_usage_file. Returns the largest number
// of days that any node's file supplied, 0 when none did. Sums and peaks
// are worked in 64 bits and stop at the limits of a signed 32-bit number
// instead of wrapping.
int gather_usage(int days);

// While one of these lives, gather_usage reads each node's usage file once
// and keeps what it read, and the table of each number of days, for the
// later gatherings: the reports of one run (letters U, O and N) would
// otherwise read every file and sum the same days up to seven times. Only
// for stretches in which nothing writes the usage files; a file that could
// not be opened is tried again at every gathering, as without it.
class UsageFilesKept {
 public:
  UsageFilesKept();
  ~UsageFilesKept();
  UsageFilesKept(const UsageFilesKept&) = delete;
  UsageFilesKept& operator=(const UsageFilesKept&) = delete;
};

}  // namespace velmor

#endif  // VELMOR_REPORTS_USAGE_TABLE_H_
