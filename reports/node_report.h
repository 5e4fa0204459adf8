// The node usage report "vl_node.bbs" (letter N).
#ifndef VELMOR_REPORTS_NODE_REPORT_H_
#define VELMOR_REPORTS_NODE_REPORT_H_

#include <string>
#include <vector>

namespace velmor {

void write_node_report(const std::string& report_dir);

// The report's figures: each node's average and busiest hour over the last
// week as a share of the hour in use, and the same for an average node.
struct NodeFigures {
  int node = 0;  // 0 for the average node of the system
  long average_percent = 0;
  long peak_percent = 0;
};
struct NodeReportFigures {
  int days = 0;                    // days the usage files held, at most 7
  std::vector<NodeFigures> nodes;  // the nodes of usage_nodes(), in order
  NodeFigures system;
};
NodeReportFigures node_report_figures();

}  // namespace velmor

#endif  // VELMOR_REPORTS_NODE_REPORT_H_
