#include "reports/callers_report.h"

namespace velmor {

// Not yet built.
void write_callers_report(const std::string&, const std::string&, int) {}

}  // namespace velmor
