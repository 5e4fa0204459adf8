// velmor: statistics and display file reports for a Maximus BBS.
#include "platform/console.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  velmor::console_init();
  return velmor::run_velmor(argc, argv);
}
