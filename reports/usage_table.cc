#include "reports/usage_table.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "config/settings.h"
#include "formats/usage_file.h"
#include "intake/usage_record.h"
#include "platform/coding.h"
#include "platform/file.h"

namespace velmor {
namespace {

// A damaged file can hold any 32-bit values; the sums stay at the limits
// rather than wrap.
int32_t saturate(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

std::optional<File> open_usage(const std::string& name) {
  return open_file(name, OpenMode::kRead, Share::kDenyNone);
}

// A usage file as read: its days and how many whole days the file held.
struct ReadUsage {
  UsageImage image;
  size_t whole = 0;
};

// A gathering kept for the next one of the same number of days.
struct Gathering {
  int days = 0;
  std::vector<int> nodes;
  int most = 0;
  std::unique_ptr<UsageTable> table;
};

// The files read while a UsageFilesKept lives, by node, and the tables
// gathered from them; empty otherwise.
struct KeptFiles {
  bool on = false;
  std::vector<std::unique_ptr<ReadUsage>> nodes;
  std::vector<Gathering> gatherings;
};

KeptFiles& kept_files() {
  static KeptFiles kept;
  return kept;
}

// Reads node i's file (creating a missing one), or gives what was kept of
// it; none when it cannot be opened.
const ReadUsage* read_usage(int i, ReadUsage& scratch, std::vector<uint8_t>& bytes) {
  KeptFiles& kept = kept_files();
  const auto slot = static_cast<size_t>(i);
  if (kept.on && slot < kept.nodes.size() && kept.nodes[slot]) return kept.nodes[slot].get();

  std::string name = usage_file_name(i);
  auto file = open_usage(name);
  if (!file) {
    log_line("?Usage file doesn't exist, creating it. [%s]", name.c_str());
    make_usage_file(i);
    file = open_usage(name);
    if (!file) {
      int error = errno;
      log_line("!Error opening usage file for node %d, [%s].", i, name.c_str());
      note_error("Error opening usage file for node %d [%s]: %s; the node is left out.", i,
                 name.c_str(), describe_error(error).c_str());
      return nullptr;
    }
  }
  size_t got = file->read(bytes.data(), bytes.size());
  // What a short file does not hold reads as zeros.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), uint8_t{0});
  size_t whole = got / kUsageDaySize;
  file->close();
  ReadUsage* read = &scratch;
  if (kept.on) {
    if (kept.nodes.size() <= slot) kept.nodes.resize(slot + 1);
    kept.nodes[slot] = std::make_unique<ReadUsage>();
    read = kept.nodes[slot].get();
  }
  decode_usage_image(bytes.data(), read->image);
  read->whole = whole;
  return read;
}

}  // namespace

UsageTable& usage_table() {
  static UsageTable table;
  return table;
}

std::vector<int> usage_nodes() {
  const int lines = std::clamp(settings().lines, 0, kUsageRows - 1);
  std::vector<bool> shown(kUsageRows, false);
  for (int i = 1; i <= lines; ++i) shown[static_cast<size_t>(i)] = true;
  // One reading of the folder, not a look for each of 255 names.
  if (auto names = folder_entries(".")) {
    for (const std::string& name : *names) {
      if (name.size() != 11 || name.compare(0, 5, "USAGE") != 0 || name.compare(7, 4, ".DAT") != 0)
        continue;
      int node = decode_hex_pair(std::string_view(name).substr(5, 2));
      if (node >= 1 && node < kUsageRows && usage_file_name(node) == name)
        shown[static_cast<size_t>(node)] = true;
    }
  }
  std::vector<int> nodes;
  for (int i = 1; i < kUsageRows; ++i)
    if (shown[static_cast<size_t>(i)]) nodes.push_back(i);
  return nodes;
}

std::vector<int> usage_nodes_logged() {
  if (settings().lines > kUsageRows - 1)
    log_line("?Lines %d above %d, using %d", settings().lines, kUsageRows - 1, kUsageRows - 1);
  return usage_nodes();
}

namespace {

int gather_from_files(int days, const std::vector<int>& nodes) {
  UsageTable& table = usage_table();
  table = UsageTable{};

  // Summed in 64 bits and cut to the 32-bit limits once at the end: no
  // file can hold enough minutes to overflow that, and the loops over the
  // hours stay free of tests. The busiest day of each row and hour is kept
  // before it is scaled to the period. Slot k of every file is the same
  // day, so the system's day is the sum of that slot over all nodes.
  using Hours = std::array<int64_t, 24>;
  std::vector<Hours> busiest(kUsageRows, Hours{});
  std::vector<Hours> system_day(kUsageSlots, Hours{});
  Hours system_sum{};

  std::vector<uint8_t> bytes(kUsageFileSize);
  auto scratch = std::make_unique<ReadUsage>();
  int most = 0;
  for (int i : nodes) {
    const ReadUsage* read = read_usage(i, *scratch, bytes);
    if (!read) continue;
    const UsageImage& image = read->image;
    const size_t whole = read->whole;

    Hours node_sum{};
    Hours& node_busiest = busiest[static_cast<size_t>(i)];
    int taken = 0;
    // Slot 0 is tomorrow and holds nothing yet.
    for (size_t slot = 1; slot < whole && taken < days; ++slot) {
      const UsageDay& day = image[slot];
      if (day.inuse == 0) break;
      Hours& system = system_day[slot];
      for (size_t h = 0; h < 24; ++h) {
        const int64_t m = day.minutes[h];
        node_sum[h] += m;
        node_busiest[h] = std::max(node_busiest[h], m);
        system[h] += m;
      }
      ++taken;
    }
    auto& node_row = table.sums[static_cast<size_t>(i)];
    for (size_t h = 0; h < 24; ++h) {
      node_row[h] = saturate(node_sum[h]);
      system_sum[h] += node_sum[h];
    }
    most = std::max(most, taken);
  }
  for (size_t h = 0; h < 24; ++h) table.sums[0][h] = saturate(system_sum[h]);

  for (const auto& day : system_day)
    for (size_t h = 0; h < 24; ++h) busiest[0][h] = std::max(busiest[0][h], day[h]);
  // The system's row and the nodes' rows: the others stay as cleared above.
  auto scale = [&](size_t r) {
    for (size_t h = 0; h < 24; ++h) {
      table.busiest[r][h] = saturate(busiest[r][h]);
      table.peaks[r][h] = saturate(busiest[r][h] * most);
    }
  };
  scale(0);
  for (int i : nodes) scale(static_cast<size_t>(i));
  return most;
}

}  // namespace

int gather_usage(int days) {
  KeptFiles& kept = kept_files();
  const std::vector<int> nodes = usage_nodes();
  if (!kept.on) return gather_from_files(days, nodes);
  // The same files give the same table: U, O and N gather the same periods.
  // A file that could not be opened is tried again each time, as without
  // keeping, so such a gathering is not kept.
  for (const Gathering& g : kept.gatherings) {
    if (g.days == days && g.nodes == nodes) {
      usage_table() = *g.table;
      return g.most;
    }
  }
  int most = gather_from_files(days, nodes);
  bool every_file = true;
  for (int i : nodes) {
    const auto slot = static_cast<size_t>(i);
    if (slot >= kept.nodes.size() || !kept.nodes[slot]) every_file = false;
  }
  if (every_file)
    kept.gatherings.push_back({days, nodes, most, std::make_unique<UsageTable>(usage_table())});
  return most;
}

UsageFilesKept::UsageFilesKept() {
  kept_files() = KeptFiles{};
  kept_files().on = true;
}

UsageFilesKept::~UsageFilesKept() { kept_files() = KeptFiles{}; }

}  // namespace velmor
