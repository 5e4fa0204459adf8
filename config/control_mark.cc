/*
 * Takes the fingerprint of a control file and packs it into a fixed record of 26 bytes and back. A
 * stored record that is absent, of the wrong size or damaged gives no mark, so callers handle
 * these alike. mark_of_control_file leaves had_errors false; the caller sets it after the reading
 * and before write_control_mark.
 */
#include "config/control_mark.h"

#include <cstring>

#include "platform/coding.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/file_replace.h"

namespace velmor {
namespace {

constexpr char kMagic[4] = {'V', 'L', 'C', 'T'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kHadErrors = 1;
// The fields start at 0, 4, 5, 6, 10, 18 and 22, the offsets used below.
constexpr size_t kMarkSize = 4 + 1 + 1 + 4 + 8 + 4 + 4;
// A control file is text of some kilobytes; one far larger is read in
// pieces all the same.
constexpr size_t kPiece = 64 * 1024;

}  // namespace

std::optional<ControlMark> mark_of_control_file(const std::string& path) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  ControlMark mark;
  // Taken before the contents, so a write during the reading that moves the time leaves a mark
  // that no longer matches.
  mark.mtime = file->mtime();
  std::string piece(kPiece, '\0');
  uint64_t length = 0;
  uint32_t crc = 0;
  for (;;) {
    size_t n = file->read(piece.data(), piece.size());
    crc = crc32_more(crc, reinterpret_cast<const uint8_t*>(piece.data()), n);
    length += n;
    // A short piece is the end; a file of exactly 64 KiB takes a second read of 0 bytes.
    if (n < piece.size()) break;
  }
  mark.length = static_cast<uint32_t>(length);
  mark.crc = crc;
  return mark;
}

std::string encode_control_mark(const ControlMark& mark) {
  std::string out(kMarkSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(p, kMagic, 4);
  p[4] = kVersion;
  p[5] = mark.had_errors ? kHadErrors : 0;
  encode_u32(p + 6, mark.length);
  encode_u32(p + 10, static_cast<uint32_t>(static_cast<uint64_t>(mark.mtime)));
  encode_u32(p + 14, static_cast<uint32_t>(static_cast<uint64_t>(mark.mtime) >> 32));
  encode_u32(p + 18, mark.crc);
  // Comes last because it covers the 22 bytes filled above.
  encode_u32(p + 22, crc32(p, 22));
  return out;
}

std::optional<ControlMark> decode_control_mark(std::string_view bytes) {
  if (bytes.size() != kMarkSize) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (std::memcmp(p, kMagic, 4) != 0 || p[4] != kVersion) return std::nullopt;
  if (decode_u32(p + 22) != crc32(p, 22)) return std::nullopt;
  ControlMark mark;
  mark.had_errors = (p[5] & kHadErrors) != 0;
  mark.length = decode_u32(p + 6);
  // Each half is widened first, as shifting a 32-bit value by 32 is undefined.
  mark.mtime = static_cast<int64_t>(static_cast<uint64_t>(decode_u32(p + 10)) |
                                    static_cast<uint64_t>(decode_u32(p + 14)) << 32);
  mark.crc = decode_u32(p + 18);
  return mark;
}

std::optional<ControlMark> read_control_mark() {
  auto file = open_file(kControlMarkFile, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  // The spare byte lets a file that is too long show as 27 bytes and fail the size check.
  std::string bytes(kMarkSize + 1, '\0');
  bytes.resize(file->read(bytes.data(), bytes.size()));
  return decode_control_mark(bytes);
}

bool write_control_mark(const ControlMark& mark) {
  std::string bytes = encode_control_mark(mark);
  // Lost in a crash, it only makes the next run read the control file again.
  return replace_file(kControlMarkFile, bytes.data(), bytes.size(), Durability::kRenameOnly);
}

}  // namespace velmor
