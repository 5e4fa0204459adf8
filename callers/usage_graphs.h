// Hourly usage bar graphs of the whole system (letter U) and of each node
// (letter O), over the three periods of the settings.
#ifndef VELMOR_CALLERS_USAGE_GRAPHS_H_
#define VELMOR_CALLERS_USAGE_GRAPHS_H_

#include <string>

namespace velmor {

void write_usage_graphs(const std::string& report_dir, bool per_node, bool peaks);

}  // namespace velmor

#endif  // VELMOR_CALLERS_USAGE_GRAPHS_H_
