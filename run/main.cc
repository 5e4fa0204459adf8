// velmor: statistics and display file reports for a Maximus BBS.
#include <csignal>

#include "platform/console.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  // A file grown past the size limit then fails its write, which is
  // reported, instead of ending the run midway.
  std::signal(SIGXFSZ, SIG_IGN);
  velmor::console_init();
  return velmor::run_velmor(argc, argv);
}
