// A fuzz input that is a small bundle of named files: a few bytes of choices
// for the target, then each file as a line "\n--- NAME\n" followed by its
// bytes, up to the next such line or the end. Only the names of kBundleFiles
// are written; a file named twice is written from its last part, one not
// named is absent.
#ifndef VELMOR_FUZZ_FUZZ_BUNDLE_H_
#define VELMOR_FUZZ_FUZZ_BUNDLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_state.h"

namespace velmor::fuzz {

// The files a bundle may hold, named as a run on node 1 (or 2) finds them.
// A new kind of file is one more line here.
inline constexpr const char* kBundleFiles[] = {
    "velmor.cfg",       // settings, the running totals, the last run
    "velmor.ctl",       // control file
    "LASTUS01.BBS",     // the last caller of node 1
    "LASTUS02.BBS",     // the last caller of node 2
    "USER.BBS",         // user file
    "velmor.dat",       // today's callers
    "velmor2.dat",      // yesterday's callers
    "lastcall.dat",     // last callers
    "USAGE01.DAT",      // usage of node 1
    "USAGE02.DAT",      // usage of node 2
    "velmor.db",        // the store an earlier run left (on the disk, for SQLite)
    // The version before the store, whose folder the first run takes over:
    "velmor.ids",       // the last call taken in on each node, the caller logs' places
    "INBOX01.DAT",      // the calls kept on node 1 and not yet taken in
    "INBOX02.DAT",      // and on node 2
    "velmor.cjn",       // the journal of calls whose run was cut short
    "velmor.rol",       // the journal of a roll-over that was cut short
    "USAGE01.DAT.rol",  // a usage file rolled by it
};

inline constexpr std::string_view kBundleMark = "\n--- ";

// Writes the bundle's files; the first `count` bytes of the input, those
// before its first file, are the target's choices (0 where there are none).
inline void unpack_bundle(const uint8_t* data, size_t size, uint8_t* choices, size_t count) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t at = in.find(kBundleMark);
  for (size_t i = 0; i < count; ++i)
    choices[i] = i < std::min(at, in.size()) ? static_cast<uint8_t>(in[i]) : 0;
  while (at != std::string_view::npos) {
    size_t name_at = at + kBundleMark.size();
    size_t name_end = in.find('\n', name_at);
    if (name_end == std::string_view::npos) break;
    std::string_view name = in.substr(name_at, name_end - name_at);
    // The line end that ends the name also begins the next mark when the
    // file is empty.
    size_t next = in.find(kBundleMark, name_end);
    size_t body_at = next == name_end ? name_end : name_end + 1;
    size_t body_end = next == std::string_view::npos ? in.size() : next;
    for (const char* known : kBundleFiles) {
      if (name == known) put_file(known, data + body_at, body_end - body_at);
    }
    at = next;
  }
}

}  // namespace velmor::fuzz

#endif  // VELMOR_FUZZ_FUZZ_BUNDLE_H_
