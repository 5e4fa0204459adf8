#include "base/run_errors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/activity_log.h"
#include "base/vformat.h"
#include "platform/console.h"

namespace velmor {
namespace {

int worst = kExitOk;

// After 3 a fatal error still changes the outcome to 1; after 1, another 3 changes nothing.
void raise_to(int code) {
  // Could-not-run outranks done-with-errors; a command-line error is decided
  // before anything runs.
  if (code == kExitCouldNotRun || worst == kExitOk) worst = code;
}

void say(const std::string& text, int code) {
  // Built with append: GCC 12 at -O3 warns (-Wrestrict) on "! " + text.
  std::string line = "! ";
  line.append(text).append("\n");
  console_write(Stream::kErr, line);
  raise_to(code);
}

}  // namespace

void run_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  // The finished text is an argument, not the format, so a percent sign in it is not expanded
  // again.
  log_line("!%s", text.c_str());
  say(text, kExitDoneWithErrors);
}

void run_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  log_line("!%s", text.c_str());
  say(text, kExitCouldNotRun);
}

void note_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  say(text, kExitDoneWithErrors);
}

int run_exit_code() { return worst; }

void run_errors_reset() { worst = kExitOk; }

}  // namespace velmor
