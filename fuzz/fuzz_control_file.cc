// Reading any control file, with an included file: never out of bounds, and
// the fixed text fields of the settings stay terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/control_file.h"
#include "config/settings.h"
#include "fuzz/fuzz_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run();
  // The bytes after the first 0x00 become "inc.ctl", which the control file
  // may name with #include.
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t first = split ? static_cast<size_t>(split - data) : size;
  velmor::fuzz::put_file("velmor.ctl", data, first);
  size_t rest = split ? size - first - 1 : 0;
  velmor::fuzz::put_file("inc.ctl", split ? split + 1 : data, rest);
  velmor::Settings& s = velmor::settings();
  velmor::read_control_file("velmor.ctl", s);
  if (std::memchr(s.bbsname, 0, sizeof s.bbsname) == nullptr) std::abort();
  return 0;
}
