// Output held back and written in one piece: a run that shows or logs a
// line for each of hundreds of reports (or progress for each 32 of a
// million users) would otherwise make a system call for each piece.
#ifndef VELMOR_PLATFORM_HELD_BYTES_H_
#define VELMOR_PLATFORM_HELD_BYTES_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmor {

class HeldBytes {
 public:
  // Holds the bytes; true when what is held is due to be written: 100 ms
  // have passed since the last time it was, or 16 KiB are waiting.
  bool add(std::string_view bytes);
  // What is held, which is then no longer.
  std::string take();
  bool empty() const { return bytes_.empty(); }

 private:
  std::string bytes_;
  std::chrono::steady_clock::time_point last_taken_{};
};

}  // namespace velmor

#endif  // VELMOR_PLATFORM_HELD_BYTES_H_
