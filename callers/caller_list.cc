#include "callers/caller_list.h"

namespace velmor {

// Not yet built.
void sort_callers_file(const std::string&) {}

}  // namespace velmor
