// Shared set-up of the fuzz targets that run whole steps of a run: a fresh
// scratch directory's files, settings as a rebuild makes them, no waiting.
#ifndef VELMOR_FUZZ_FUZZ_STATE_H_
#define VELMOR_FUZZ_FUZZ_STATE_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/clock.h"
#include "config/control_file.h"
#include "config/settings.h"
#include "formats/usage_file.h"
#include "fuzz/fuzz_dir.h"
#include "intake/intake.h"
#include "platform/file.h"
#include "store/store.h"

namespace velmor::fuzz {

// Resets the run-wide state: the settings of the example control file; every
// open that would wait gives up at once.
inline void fresh_run(int lines = 2) {
  enter_scratch_dir();
  static const Settings configured = [] {
    // The example control file is read from memory like any other.
    std::ifstream in(VELMOR_SOURCE_DIR "/examples/velmor.ctl", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto example = open_file("example.ctl", OpenMode::kCreateWrite, Share::kDenyReadWrite);
    if (text.empty() || !example || !example->write(text.data(), text.size())) std::abort();
    example->close();
    Settings s;
    settings_reset_main(s, {day_number(2026, 12, 16), 3600});
    read_control_file("example.ctl", s);
    remove_file("example.ctl");
    return s;
  }();
  Settings& s = settings();
  s = configured;
  s.timeout = 0;
  s.lines = lines;
  s.lastcallers = 5;
}

// Writes a file of the run. A SQLite user base is put on the disk as well,
// where SQLite looks for it; the store only there (SQLite alone reads it).
inline void put_file(const std::string& name, const uint8_t* data, size_t size) {
  if (name == kStoreFile) {
    put_real_file(name, data, size);
    return;
  }
  auto f = open_file(name, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (!f || !f->write(data, size)) std::abort();
  static constexpr char kSqlite[] = "SQLite format 3";  // and its NUL
  if (size >= sizeof kSqlite && std::memcmp(data, kSqlite, sizeof kSqlite) == 0)
    put_real_file(name, data, size);
}

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_FUZZ_STATE_H_
