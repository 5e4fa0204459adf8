// Taking in the node's last caller after a call, or the nightly maintenance.
#ifndef VELMOR_CALLERS_INTAKE_H_
#define VELMOR_CALLERS_INTAKE_H_

#include <string>

#include "reports/max_user.h"

namespace velmor {

// Set when the caller logged on earlier than one already in today's list;
// the run then sorts the list.
extern bool callers_out_of_order;

// `path` is the node's last-user file or the word "maint".
void take_last_caller(const std::string& path, int node, int baud, bool count_usage);

}  // namespace velmor

#endif  // VELMOR_CALLERS_INTAKE_H_
