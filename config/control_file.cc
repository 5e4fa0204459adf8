#include "config/control_file.h"

namespace velmor {

// Not yet built.
void read_control_file() {}

}  // namespace velmor
