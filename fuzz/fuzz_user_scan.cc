// Scanning any user file (classic, padded or SQLite, as the first bytes
// say) and writing the top and statistics reports from it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_state.h"
#include "reports/user_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run();
  velmor::fuzz::put_file("USER.BBS", data, size);
  velmor::scan_user_files("USER.BBS", "./", velmor::settings().lastrun);
  return 0;
}
