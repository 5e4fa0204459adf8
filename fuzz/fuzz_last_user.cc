// Taking in any last-user record over any today's list: the first byte
// chooses a new day or not, the next 240 bytes are the last-user file (a
// shorter rest is a short file), the remainder today's list. Afterwards the
// lists hold whole records only where they did before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/caller_list.h"
#include "fuzz/fuzz_state.h"
#include "intake/intake.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::fuzz::InputFiles files;
  velmor::fuzz::fresh_run(1);
  if (size < 1) return 0;
  for (const char* name : {"velmor.dat", "velmor2.dat", "lastcall.dat", "USAGE01.DAT", "velmor.ids"})
    velmor::remove_file(name);
  velmor::Stamp now = velmor::stamp_now();
  bool new_day = data[0] & 1;
  velmor::settings().lastrun = {now.day - (new_day ? 1 : 0), 1};
  ++data;
  --size;
  size_t record = size < 240 ? size : 240;
  velmor::fuzz::put_file("LASTUS01.BBS", data, record);
  if (size > record) velmor::fuzz::put_file("velmor.dat", data + record, size - record);
  if (velmor::take_last_caller("LASTUS01.BBS", 1, 9600, true).sort_today)
    velmor::sort_callers_file("velmor.dat");
  auto usage = velmor::file_mtime("USAGE01.DAT");
  if (usage) {
    auto f = velmor::open_file("USAGE01.DAT", velmor::OpenMode::kRead, velmor::Share::kDenyNone);
    if (!f || f->size() != 8827) std::abort();
  }
  return 0;
}
