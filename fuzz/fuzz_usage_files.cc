// Any usage files: the first byte chooses how the input is split between
// node 1's and node 2's files; the graphs, the node report, a call's minutes
// and a roll-over work on them, and every file written is whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/usage_file.h"
#include "fuzz/fuzz_state.h"
#include "intake/day_rollover.h"
#include "intake/usage_record.h"
#include "platform/file.h"
#include "reports/node_report.h"
#include "reports/usage_graphs.h"
#include "reports/usage_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run(2);
  if (size < 1) return 0;
  size_t split = static_cast<size_t>(data[0]) * (size - 1) / 255;
  velmor::fuzz::put_file("USAGE01.DAT", data + 1, split);
  velmor::fuzz::put_file("USAGE02.DAT", data + 1 + split, size - 1 - split);
  {
    // As in a run: the reports share one reading of the files.
    velmor::UsageFilesKept usage_files_kept;
    velmor::write_usage_graphs("./", false, true);
    velmor::write_usage_graphs("./", true, false);
    velmor::write_node_report("./");
  }
  velmor::record_usage(1, 23, 30, 45, 1);
  velmor::roll_day_over();
  for (const char* name : {"USAGE01.DAT", "USAGE02.DAT"}) {
    auto f = velmor::open_file(name, velmor::OpenMode::kRead, velmor::Share::kDenyNone);
    if (!f || f->size() < 8827) std::abort();
  }
  return 0;
}
