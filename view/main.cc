// velmor-view: shows Maximus display files as the BBS shows them.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "view/viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  velmor::ViewerResult r = velmor::run_viewer(args, isatty(STDOUT_FILENO) != 0);
  std::fwrite(r.err.data(), 1, r.err.size(), stderr);
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  return std::fflush(stdout) == 0 ? r.exit_code : 1;
}
