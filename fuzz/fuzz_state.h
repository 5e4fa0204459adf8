// Shared set-up of the fuzz targets that run whole steps of a run: a fresh
// scratch directory's files, settings as a rebuild makes them, no waiting.
#ifndef VELMOR_FUZZ_FUZZ_STATE_H_
#define VELMOR_FUZZ_FUZZ_STATE_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "callers/intake.h"
#include "callers/usage_file.h"
#include "config/control_file.h"
#include "config/settings.h"
#include "fuzz/fuzz_dir.h"
#include "platform/file.h"
#include "run/clock.h"

namespace velmor::fuzz {

// Enters the scratch directory and resets the run-wide state: the settings
// of the example control file; every open that would wait gives up at once.
inline void fresh_run(int lines = 2) {
  enter_scratch_dir();
  static const Settings configured = [] {
    Settings s;
    settings_reset_main(s, {day_number(2026, 12, 16), 3600});
    read_control_file(VELMOR_SOURCE_DIR "/examples/velmor.ctl", s);
    return s;
  }();
  Settings& s = settings();
  s = configured;
  s.timeout = 0;
  s.lines = lines;
  s.lastcallers = 5;
}

inline void put_file(const std::string& name, const uint8_t* data, size_t size) {
  auto f = open_file(name, OpenMode::kCreateWrite, Share::kDenyReadWrite);
  if (!f || !f->write(data, size)) std::abort();
}

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_FUZZ_STATE_H_
