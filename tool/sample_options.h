// The command line of velmor-sample.
#ifndef VELMOR_TOOL_SAMPLE_OPTIONS_H_
#define VELMOR_TOOL_SAMPLE_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tool/sample_bbs.h"

namespace velmor {

struct SampleCommand {
  enum class Action { kWrite, kShowHelp, kShowVersion, kError } action = Action::kWrite;
  SampleOptions options;
  std::string dir;
  std::string ctl;     // --ctl, empty for the example control file
  bool force = false;  // overwrite files that velmor-sample did not write
  std::string error;   // for kError: the option at fault and what it takes
};

// Reads the arguments (without the program name). Options take their value
// as the next argument or after "=". `today` is the day number of the real
// clock: the calls end the day before it, by default on the --days days
// before it, so that no file holds a call later than the clock.
SampleCommand parse_sample_command(const std::vector<std::string>& args, int32_t today);

}  // namespace velmor

#endif  // VELMOR_TOOL_SAMPLE_OPTIONS_H_
