/*
 * Reports errors on standard error and remembers the exit code they lead to. run_error and
 * run_fatal also write to the activity log, note_error does not; all three end in say, which
 * raises the shared code that run_exit_code returns.
 */
#include "run/run_errors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "run/activity_log.h"

namespace velmor {
namespace {

int worst = kExitOk;

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

void raise_to(int code) {
  // Could-not-run outranks done-with-errors; a command-line error is decided
  // before anything runs.
  if (code == kExitCouldNotRun || worst == kExitOk) worst = code;
}

void say(const std::string& text, int code) {
  console_write(Stream::kErr, "! " + text + "\n");
  raise_to(code);
}

}  // namespace

void run_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  // Passed through "%s" because the text is already formatted: a percent sign in a file name would
  // otherwise be read as a conversion.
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
