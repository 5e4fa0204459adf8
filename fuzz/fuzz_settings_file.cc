// Loading any settings file: a damaged one is rebuilt, never read out of
// bounds, and is saved back whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "config/settings_file.h"
#include "fuzz/fuzz_dir.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::settings() = velmor::Settings{};
  {
    auto f = velmor::open_file("velmor.cfg", velmor::OpenMode::kCreateWrite,
                               velmor::Share::kDenyReadWrite);
    if (!f || !f->write(data, size)) std::abort();
  }
  auto f = velmor::open_file("velmor.cfg", velmor::OpenMode::kReadWrite,
                             velmor::Share::kDenyReadWrite);
  if (!f) std::abort();
  // The executable is taken as older, so the file itself is read.
  velmor::settings_load("/nonexistent-program", *f, false, false);
  velmor::settings_save(*f);
  auto back = velmor::open_file("velmor.cfg", velmor::OpenMode::kRead, velmor::Share::kDenyNone);
  if (!back || back->size() < 2434) std::abort();
  return 0;
}
