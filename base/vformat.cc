/*
 * Measures the text in a first vsnprintf pass and writes it in a second; a failed or empty result
 * gives an empty string.
 */
#include "base/vformat.h"

#include <cstdio>

namespace velmor {

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One byte more for the terminator, dropped again by resize.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace velmor
