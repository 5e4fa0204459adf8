#include "reports/user_scan.h"

namespace velmor {

// Not yet built.
void scan_user_files(const std::string&, const std::string&) {}

}  // namespace velmor
