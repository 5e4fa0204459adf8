// Any caller list as today's, yesterday's and the last callers list: the
// three callers reports are written from it and today's list is sorted.
#include <cstddef>
#include <cstdint>

#include "formats/caller_list.h"
#include "fuzz/fuzz_state.h"
#include "reports/callers_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run();
  for (const char* name : {"velmor.dat", "velmor2.dat", "lastcall.dat"})
    velmor::fuzz::put_file(name, data, size);
  velmor::write_callers_report("./", "lastcall.dat", 20);
  velmor::write_callers_report("./", "velmor.dat", 6);
  velmor::write_callers_report("./", "velmor2.dat", 19);
  velmor::sort_callers_file("velmor.dat");
  return 0;
}
