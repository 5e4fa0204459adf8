#include "callers/usage_graphs.h"

namespace velmor {

// Not yet built.
void write_usage_graphs(const std::string&, bool, bool) {}

}  // namespace velmor
