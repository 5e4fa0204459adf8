// The velmor-view command: options, reading the files, rendering, messages.
//
//   velmor-view [--priv WORD] [--ansi|--text|--html] [--page N] FILE...
//
// Exit code 0 when every file was read (damaged parts are reported on
// standard error and skipped), 1 when a file could not be read, 2 for a
// wrong command line.
#ifndef VELMOR_VIEW_VIEWER_H_
#define VELMOR_VIEW_VIEWER_H_

#include <string>
#include <vector>

namespace velmor {

struct ViewerResult {
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// `args` without the program name; `terminal` says whether standard output
// is a terminal, which makes ANSI the default form.
ViewerResult run_viewer(const std::vector<std::string>& args, bool terminal);

}  // namespace velmor

#endif  // VELMOR_VIEW_VIEWER_H_
