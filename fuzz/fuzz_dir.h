// Fuzz targets that read files work in a scratch directory of their own.
#ifndef VELMOR_FUZZ_FUZZ_DIR_H_
#define VELMOR_FUZZ_FUZZ_DIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "run/screen.h"

namespace velmor::fuzz {

// Creates the scratch directory once and makes it the working directory;
// turns console output off.
inline void enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string tmpl = "/tmp/velmor_fuzz.XXXXXX";
  if (mkdtemp(tmpl.data()) && chdir(tmpl.c_str()) == 0) {
  }
  screen_output = false;
}

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_FUZZ_DIR_H_
