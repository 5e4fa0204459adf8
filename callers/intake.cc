#include "callers/intake.h"

namespace velmor {

bool callers_out_of_order = false;

// Not yet built: no caller is taken in.
void take_last_caller(const std::string&, int, int, bool) {}

}  // namespace velmor
