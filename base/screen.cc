/*
 * Formats console messages and passes them to console_write, to standard output or standard error.
 * The switch screen_output is tested only on the way to standard output, so errors are written
 * whatever its value.
 */
#include "base/screen.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace velmor {

bool screen_output = true;

namespace {

void vwrite(Stream stream, const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  // The terminator needs a byte too: 511 characters fit in small, 512 go to the string.
  if (static_cast<size_t>(n) < sizeof small) {
    console_write(stream, std::string_view(small, static_cast<size_t>(n)));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    big.resize(static_cast<size_t>(n));
    console_write(stream, big);
  }
  va_end(copy);
}

}  // namespace

void screen_printf(const char* format, ...) {
  if (!screen_output) return;
  va_list args;
  va_start(args, format);
  vwrite(Stream::kOut, format, args);
  va_end(args);
}

void screen_error_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwrite(Stream::kErr, format, args);
  va_end(args);
}

void screen_text(std::string_view text) {
  if (screen_output) console_write(Stream::kOut, text);
}

}  // namespace velmor
