// Inner loops that every run or every user goes through, timed with Google
// Benchmark: packing a report line, and counting and ranking one user.
//   cmake -S . -B build -DVELMOR_BENCH=ON && cmake --build build --target velmor_inner_loops
//   build/velmor_inner_loops
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "formats/max_user.h"
#include "output/display_writer.h"
#include "platform/coding.h"
#include "reports/user_scan.h"

namespace {

// A bar row of a usage graph: colour changes, blocks and blanks.
std::string graph_row() {
  std::string row = "\x16\x01\x03   \x16\x01\x09\xB3\x16\x01\x0B  54%\x16\x01\x0E \xB3 ";
  for (int h = 0; h < 24; ++h) row += h % 2 ? "\x16\x01\x0C\xDE\xDB\xDD" : "\x16\x01\x0A\xDB\xDB";
  row += "  \x16\x01\x09\xB3\x16\x01\x08\xB0\xB0\r\n";
  return row;
}

// Packs one line over and over.
void pack_repeatedly(benchmark::State& state, const std::string& row) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    velmor::pack_line(row, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * row.size()));
}

void BM_PackGraphRow(benchmark::State& state) { pack_repeatedly(state, graph_row()); }
BENCHMARK(BM_PackGraphRow);

void BM_PackBlankLine(benchmark::State& state) { pack_repeatedly(state, std::string(80, ' ')); }
BENCHMARK(BM_PackBlankLine);

// Users as a user file holds them: most never beat a table's last place.
std::vector<uint8_t> user_records(size_t count) {
  std::vector<uint8_t> bytes(count * velmor::kMaxUserSize, 0);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (size_t i = 0; i < count; ++i) {
    uint8_t* r = &bytes[i * velmor::kMaxUserSize];
    std::string name = "User " + std::to_string(i);
    velmor::encode_text(r, 36, name);
    velmor::encode_u16(r + velmor::user_offset::calls, static_cast<uint16_t>(next() % 500 + 1));
    velmor::encode_i16(r + velmor::user_offset::priv, static_cast<int16_t>(next() % 4));
    velmor::encode_u32(r + velmor::user_offset::tupkb, next() % 100000);
    velmor::encode_u32(r + velmor::user_offset::tdnkb, next() % 300000);
  }
  return bytes;
}

void BM_ScanUser(benchmark::State& state) {
  velmor::Settings& s = velmor::settings();
  s = velmor::Settings{};
  s.repflags = velmor::kListNewUsers;
  s.repprivilnolista = {velmor::kPrivHidden, 0};
  s.repprivilnolistb = {velmor::kPrivTwit, 0};
  s.repprivilmaskeda = {velmor::kPrivHidden, 0};
  s.repprivilmaskedb = {velmor::kPrivTwit, 0};
  s.repprivilhidden = {velmor::kPrivHidden, 0};
  const size_t kUsers = 4096;
  std::vector<uint8_t> records = user_records(kUsers);
  velmor::UserScan scan;
  size_t i = 0;
  for (auto _ : state) {
    velmor::scan_user(scan, &records[i * velmor::kMaxUserSize], true);
    i = (i + 1) % kUsers;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ScanUser);

}  // namespace

BENCHMARK_MAIN();
