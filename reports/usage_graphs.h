// Hourly usage bar graphs of the whole system (letter U) and of each node
// (letter O), over the three periods of the settings, with the peak marks
// of the busiest day (U+, O+) when asked for.
#ifndef VELMOR_REPORTS_USAGE_GRAPHS_H_
#define VELMOR_REPORTS_USAGE_GRAPHS_H_

#include <string>

#include "config/settings.h"

namespace velmor {

// The days (usagedays1..3) and the title (usagetitle1..3) of period 1..3.
int period_days(const Settings& s, int period);
std::string period_title(const Settings& s, int period);

// Writes the graphs of periods 1 to 3: of the system ("vl_use1.bbs" ..), or
// of every node of usage_nodes() ("vl_%02Xu%d.bbs") when `per_node`. A
// `usagelines` setting outside 5..50 is first replaced by 16 in the
// settings themselves.
void write_usage_graphs(const std::string& report_dir, bool per_node, bool peaks);

}  // namespace velmor

#endif  // VELMOR_REPORTS_USAGE_GRAPHS_H_
