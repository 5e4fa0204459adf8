// Helpers for the tests of the usage table and the usage reports: usage
// files written directly, settings for the usage colours, and display files
// turned back into plain screen lines.
#ifndef VELMOR_TESTS_USAGE_FIXTURE_H_
#define VELMOR_TESTS_USAGE_FIXTURE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "formats/usage_file.h"
#include "reports/usage_table.h"
#include "tests/test_util.h"

namespace velmor::test {

// A day with `m` minutes in every hour.
inline UsageRow every_hour(int32_t m) {
  UsageRow row;
  row.fill(m);
  return row;
}

// A day with the given (hour, minutes) pairs and 0 elsewhere.
inline UsageRow at_hours(std::vector<std::pair<int, int32_t>> hours) {
  UsageRow row{};
  for (auto [h, m] : hours) row[static_cast<size_t>(h)] = m;
  return row;
}

// Writes the node's usage file in the current directory with `days` in
// slots 1, 2, ... (today first); slot 0 and the rest as a new file has them.
inline void write_usage_days(int node, const std::vector<UsageRow>& days) {
  UsageImage image = new_usage_image();
  for (size_t d = 0; d < days.size(); ++d) {
    image[d + 1].inuse = 1;
    image[d + 1].minutes = days[d];
  }
  std::string bytes(kUsageFileSize, '\0');
  encode_usage_image(image, reinterpret_cast<uint8_t*>(bytes.data()));
  write_file(usage_file_name(node), bytes);
}

// The hour axis text: 70 columns without runs of blanks.
inline constexpr char kTestHours[] =
    "Hours 00 to 23. . . . . . . . . . . . . . . . . . . . . . . . . . . . ";

// Settings for the usage reports: every usage colour distinct, so that each
// colour change shows in the bytes. Colour 0x20 + n is the nth usage colour.
inline void set_usage_settings(int lines, int usagelines) {
  Settings& s = settings();
  s.lines = lines;
  s.usagelines = usagelines;
  s.usagedays1 = 7;
  s.usagedays2 = 0;
  s.usagedays3 = 0;
  s.timeout = 1;
  set_text(s.bbsname, "Test BBS");
  set_text(s.usagetitle1, "Weekly Usage");
  set_text(s.usagetitle2, "Monthly Usage");
  set_text(s.usagetitle3, "Quarterly Usage");
  set_text(s.usagehrs, kTestHours);
  int keys[] = {colour::usagebbs,      colour::usagetitle,    colour::usagesubtitle,
                colour::usageborder,   colour::usageshadow,   colour::usageaxis,
                colour::usageevenbars, colour::usageoddbars,  colour::usageavgind,
                colour::usagelabsides, colour::usagelabbottom};
  int n = 1;
  for (int key : keys) s.colours[static_cast<size_t>(key)] = 0x20 + n++;
  s.colours[colour::pressenter] = 0x0E;
  s.colours[colour::resetcolour] = 0x07;
}

// The bytes the writer gives a colour change and a run of n equal bytes.
inline std::string colour_of(uint8_t a) {
  return std::string("\x16\x01", 2) + static_cast<char>(a);
}
inline std::string run(char c, int n) {
  if (n < 4) return std::string(static_cast<size_t>(n), c);
  return std::string("\x19", 1) + c + static_cast<char>(n);
}

// The lines of a display file as the screen shows them: colour sequences
// and the clear-screen and no-More bytes dropped, repeat sequences expanded,
// split at the line ends.
inline std::vector<std::string> plain_lines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<uint8_t>(bytes[i]);
    if (c == 22 && i + 2 < bytes.size() && bytes[i + 1] == 1) {
      i += bytes[i + 2] == 16 ? 3 : 2;
    } else if (c == 25 && i + 2 < bytes.size()) {
      lines.back().append(static_cast<uint8_t>(bytes[i + 2]), bytes[i + 1]);
      i += 2;
    } else if (c == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10) {
      lines.emplace_back();
      ++i;
    } else if (c != 12 && c != 11) {
      lines.back().push_back(bytes[i]);
    }
  }
  return lines;
}

}  // namespace velmor::test

#endif  // VELMOR_TESTS_USAGE_FIXTURE_H_
