// Console messages of the run. Every message, to standard output or to
// standard error, is shown only while screen output is on (switch /x turns
// it off); the activity log is not affected.
#ifndef VELMOR_BASE_SCREEN_H_
#define VELMOR_BASE_SCREEN_H_

#include <string_view>

namespace velmor {

extern bool screen_output;

// Formats and writes to standard output when screen output is on.
void screen_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void screen_text(std::string_view text);
// Formats and writes to standard error whether or not screen output is on:
// errors are shown with /x too.
void screen_error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velmor

#endif  // VELMOR_BASE_SCREEN_H_
