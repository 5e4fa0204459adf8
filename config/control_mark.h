// "velmor.ctk": the control file as the settings last read it, its length,
// last-write time and CRC-32, and whether it had errors. A run reads the
// control file again when it differs in any of them (an edit within the
// same second too), and on every run while it has errors, whatever its
// date. The settings file's own time means nothing.
//
// Layout, little-endian: "VLCT", version (1), flags (bit 0: had errors),
// length (u32), last-write time (i64, seconds), CRC-32 of the control file
// (u32), CRC-32 of the bytes before it.
#ifndef VELMOR_CONFIG_CONTROL_MARK_H_
#define VELMOR_CONFIG_CONTROL_MARK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

inline constexpr char kControlMarkFile[] = "velmor.ctk";

struct ControlMark {
  uint32_t length = 0;
  int64_t mtime = 0;
  uint32_t crc = 0;
  bool had_errors = false;
  // The same file: errors are no part of what a file is.
  bool same_file(const ControlMark& o) const {
    return length == o.length && mtime == o.mtime && crc == o.crc;
  }
};

// The mark of the file at `path` as it is now; none when it cannot be read.
std::optional<ControlMark> mark_of_control_file(const std::string& path);

std::string encode_control_mark(const ControlMark& mark);
std::optional<ControlMark> decode_control_mark(std::string_view bytes);

// The stored mark; none when there is none or it is damaged.
std::optional<ControlMark> read_control_mark();
// False when it could not be written.
bool write_control_mark(const ControlMark& mark);

}  // namespace velmor

#endif  // VELMOR_CONFIG_CONTROL_MARK_H_
