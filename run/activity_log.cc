/*
 * Writes a run's activity log from one shared state, so one log is open at a time. A message's
 * first character is its mark: its place in the marks is compared with the level, and text that
 * passes goes to put, which writes it or holds it for log_flush. line_open links the calls:
 * log_new leaves a line open, log_more goes on with it, log_line ends its own. Without an open
 * file nothing is written.
 */
#include "run/activity_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/file.h"
#include "platform/held_bytes.h"
#include "run/clock.h"

namespace velmor {
namespace {

struct ActivityLog {
  std::string marks;
  std::string tag;
  int level = 0;
  bool line_open = false;
  std::optional<File> file;
  bool holding = false;
  HeldBytes held;
};

ActivityLog the_log;

std::string vformat(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up its list, so the length is measured on a copy and args stays fresh
  // for the second.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

void put(const std::string& text) {
  if (!the_log.file) return;
  if (!the_log.holding) {
    the_log.file->write(text.data(), text.size());
  } else if (the_log.held.add(text)) {
    log_flush();
  }
}

int level_of(char mark) {
  // An unknown mark counts as 9 and needs level 9 or more; the mark at position 2 passes from
  // level 2 up.
  if (mark == '\0') return 9;
  size_t pos = the_log.marks.find(mark);
  return pos == std::string::npos ? 9 : static_cast<int>(pos);
}

bool passes(const std::string& message) {
  return level_of(message.empty() ? '\0' : message[0]) <= the_log.level;
}

// The head of a new line, after the end of the line still open. A line's
// pieces go to the file in as few writes as they come: a run logs a line or
// two for each of its hundreds of reports.
std::string header(char mark) {
  LocalTime lt;
  local_now(lt);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c %02d %s %02d:%02d:%02d %s ", mark, lt.mday,
                kMonthNames[lt.mon - 1], lt.hour, lt.min, lt.sec, the_log.tag.c_str());
  // Read before the flag is set: a line still open gets its end here, in front of the new head.
  std::string head = the_log.line_open ? "\r\n" : "";
  the_log.line_open = true;
  return head + buf;
}

// The mark is the message's first character and not part of its text.
std::string text_of(const std::string& message) {
  return message.empty() ? message : message.substr(1);
}

char mark_of(const std::string& message) { return message.empty() ? ' ' : message[0]; }

#define FORMAT_MESSAGE(name)        \
  va_list args;                     \
  va_start(args, format);           \
  std::string name = vformat(format, args); \
  va_end(args)

}  // namespace

int log_level_of(const char* message) {
  // strchr also finds the terminating null, so an empty message must be caught before the search.
  if (!message || message[0] == '\0') return 9;
  const char* p = std::strchr(kLogMarks, message[0]);
  return p ? static_cast<int>(p - kLogMarks) : 9;
}

void log_open(const std::string& name, const std::string& tag, int level,
              const std::string& marks) {
  the_log.tag = tag;
  the_log.level = level;
  the_log.marks = marks;
  the_log.line_open = false;
  the_log.file = open_file(name, OpenMode::kAppend, Share::kDenyWrite);
}

void log_new(const char* format, ...) {
  if (!the_log.file) return;
  FORMAT_MESSAGE(message);
  if (!passes(message)) return;
  put(header(mark_of(message)) + text_of(message));
}

void log_more(const char* format, ...) {
  if (!the_log.file) return;
  FORMAT_MESSAGE(message);
  if (!passes(message)) return;
  // The mark decides whether the text passes even when the line is already open and the mark is
  // not shown.
  put(the_log.line_open ? text_of(message) : header(mark_of(message)) + text_of(message));
}

void log_line(const char* format, ...) {
  if (!the_log.file) return;
  FORMAT_MESSAGE(message);
  if (!passes(message)) return;
  put(header(mark_of(message)) + text_of(message) + "\r\n");
  // header has just set the flag; left set, it would make the next header write a second line end.
  the_log.line_open = false;
}

void log_begin_run(const char* name, const char* version) {
  log_new("+Begin, %s v%s", name, version);
}

int log_end_run(const char* name, int code) {
  log_line("+End, %s (%d)", name, code);
  if (the_log.file) {
    put("\r\n");
    the_log.line_open = false;
  }
  return code;
}

void log_close() {
  // Must come before the reset: with no file, log_flush takes the held text and writes it nowhere.
  log_flush();
  the_log.file.reset();
  the_log.line_open = false;
}

void log_hold(bool on) {
  if (!on) log_flush();
  the_log.holding = on;
}

void log_flush() {
  if (the_log.held.empty()) return;
  std::string text = the_log.held.take();
  if (the_log.file) the_log.file->write(text.data(), text.size());
}

bool log_is_open() { return the_log.file.has_value(); }

}  // namespace velmor
