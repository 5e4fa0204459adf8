#include "callers/node_report.h"

namespace velmor {

// Not yet built.
void write_node_report(const std::string&) {}

}  // namespace velmor
