#include "base/activity_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/vformat.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/held_bytes.h"

namespace velmor {
namespace {

struct ActivityLog {
  std::string marks;
  std::string tag;
  int level = 0;
  bool line_open = false;
  // The open line, kept back until it is ended: runs on other nodes append
  // to the same file, and only whole lines may go out between theirs.
  std::string open_line;
  std::optional<File> file;
  bool holding = false;
  HeldBytes held;
};

ActivityLog the_log;

// Only whole lines go out, each batch in one write() at the end of the file
// (O_APPEND): the lines of runs on other nodes fall between batches, never
// inside a line.
void put(const std::string& lines) {
  if (!the_log.file) return;
  if (!the_log.holding) {
    the_log.file->write(lines.data(), lines.size());
  } else if (the_log.held.add(lines)) {
    log_flush();
  }
}

// Ends the open line, if any; `more` (whole lines) goes out with it.
void end_line(const std::string& more = {}) {
  if (!the_log.line_open) {
    if (!more.empty()) put(more);
    return;
  }
  the_log.line_open = false;
  put(std::exchange(the_log.open_line, std::string()) + "\r\n" + more);
}

int level_of(char mark) {
  if (mark == '\0') return 9;
  size_t pos = the_log.marks.find(mark);
  return pos == std::string::npos ? 9 : static_cast<int>(pos);
}

bool passes(const std::string& message) {
  return level_of(message.empty() ? '\0' : message[0]) <= the_log.level;
}

// The head of a line: "%c %02d %s %02d:%02d:%02d %s ".
std::string header(char mark) {
  LocalTime lt;
  local_now(lt);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c %02d %s %02d:%02d:%02d %s ", mark, lt.mday,
                kMonthNames[lt.mon - 1], lt.hour, lt.min, lt.sec, the_log.tag.c_str());
  return buf;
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
  the_log.open_line.clear();
  // Shared: every node's run appends to the same log at once; a program
  // that wants it to itself (to trim it) takes it exclusively.
  errno = 0;
  the_log.file = open_file(name, OpenMode::kAppend, Share::kDenyNone);
  if (!the_log.file) {
    // A run does not fail for its log, but the sysop who named one hears
    // once why it stays empty.
    int error = errno;
    std::string reason = error == EWOULDBLOCK ? "held by another program"
                         : error != 0        ? std::strerror(error)
                                             : "cannot be opened";
    console_write(Stream::kErr,
                  "! Error opening log file [" + name + "]: " + reason + ", no log for this run\n");
  }
}

void log_new(const char* format, ...) {
  if (!the_log.file) return;
  FORMAT_MESSAGE(message);
  if (!passes(message)) return;
  end_line();
  the_log.open_line = header(mark_of(message)) + text_of(message);
  the_log.line_open = true;
}

void log_more(const char* format, ...) {
  if (!the_log.file) return;
  FORMAT_MESSAGE(message);
  if (!passes(message)) return;
  if (!the_log.line_open) {
    the_log.open_line = header(mark_of(message));
    the_log.line_open = true;
  }
  the_log.open_line += text_of(message);
}

void log_line(const char* format, ...) {
  if (!the_log.file) return;
  FORMAT_MESSAGE(message);
  if (!passes(message)) return;
  end_line(header(mark_of(message)) + text_of(message) + "\r\n");
}

void log_begin_run(const char* name, const char* version) {
  log_new("+Begin, %s v%s", name, version);
}

int log_end_run(const char* name, int code) {
  if (!the_log.file) return code;
  // The end line and the empty line after it go out together, so that no
  // other run's line comes between them. Left out by the level, the end
  // line leaves the empty line, or the line end of a line still open.
  std::string message = "+End, " + std::string(name) + " (" + std::to_string(code) + ")";
  if (passes(message)) {
    end_line(header(mark_of(message)) + text_of(message) + "\r\n\r\n");
  } else {
    end_line(the_log.line_open ? "" : "\r\n");
  }
  return code;
}

void log_close() {
  end_line();
  log_flush();
  the_log.file.reset();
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
