#include "callers/usage_file.h"

namespace velmor {

// Not yet built: no usage is recorded.
void record_usage(int, int, int, int) {}

}  // namespace velmor
