// Any usage files, and a call's minutes. The first byte chooses how the
// files' bytes are split between node 1's and node 2's file; node 3 has
// none, which the reports make. The graphs and the node report are written
// from them, read once, and write no usage file. Then five bytes are a
// call as a caller record gives it (the DOS time word of its log-on and its
// minutes, 16 bits each, and the days before today it began), whose
// minutes are spread over the hours as the take-in spreads them: each hour
// gets a share of 1 to 60 minutes, and no hour more than 60.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "formats/usage_file.h"
#include "fuzz/fuzz_state.h"
#include "intake/usage_record.h"
#include "platform/file.h"
#include "platform/whole_file.h"
#include "reports/node_report.h"
#include "reports/usage_graphs.h"
#include "reports/usage_table.h"

namespace {

constexpr size_t kCallBytes = 5;
// As the take-in: a call of more minutes than a day has is not recorded.
constexpr int kMostMinutes = 1440;

void spread_call(const uint8_t* call) {
  const int time = call[0] | call[1] << 8;
  const int minutes = call[2] | call[3] << 8;
  if (minutes > kMostMinutes) return;
  const int32_t today = 740000;
  // As caller records give them: a damaged one can hold hour 31, minute 63.
  const int hour = time >> 11, minute = time >> 5 & 0x3F;
  std::map<std::pair<int32_t, int>, int32_t> hours;
  velmor::spread_minutes(
      today - call[4], hour, minute, minutes, today,
      [&](int32_t day, int h, int32_t share) {
        if (day > today || h < 0 || h > 23 || share < 1 || share > 60) std::abort();
        int32_t& held = hours[{day, h}];
        int32_t before = held;
        held += share;
        if (held > 60) std::abort();
        return before;
      },
      false);
  int64_t given = 0;
  for (const auto& [at, held] : hours) given += held;
  // All of it, unless it runs past the end of today.
  int64_t to_midnight = (int64_t{call[4]} + 1) * 1440 - (hour * 60 + minute);
  if (hour < 24 && minute < 60 && given != std::min<int64_t>(minutes, to_midnight))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run(3);
  if (size < 1 + kCallBytes) return 0;
  const uint8_t* call = data + 1;
  const uint8_t* bytes = call + kCallBytes;
  size_t rest = size - 1 - kCallBytes;
  size_t split = static_cast<size_t>(data[0]) * rest / 255;
  velmor::fuzz::put_file("USAGE01.DAT", bytes, split);
  velmor::fuzz::put_file("USAGE02.DAT", bytes + split, rest - split);
  {
    // As in a run: the reports share one reading of the files.
    velmor::UsageFilesKept usage_files_kept;
    velmor::write_usage_graphs("./", false, true);
    velmor::write_usage_graphs("./", true, false);
    velmor::write_node_report("./");
  }
  std::string_view input(reinterpret_cast<const char*>(bytes), rest);
  if (velmor::read_whole_file("USAGE01.DAT") != input.substr(0, split) ||
      velmor::read_whole_file("USAGE02.DAT") != input.substr(split))
    std::abort();
  auto made = velmor::read_whole_file("USAGE03.DAT");
  if (!made || made->size() != velmor::kUsageFileSize) std::abort();
  spread_call(call);
  return 0;
}
