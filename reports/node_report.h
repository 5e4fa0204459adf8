// The node usage report "vl_node.bbs" (letter N).
#ifndef VELMOR_REPORTS_NODE_REPORT_H_
#define VELMOR_REPORTS_NODE_REPORT_H_

#include <string>

namespace velmor {

void write_node_report(const std::string& report_dir);

}  // namespace velmor

#endif  // VELMOR_REPORTS_NODE_REPORT_H_
