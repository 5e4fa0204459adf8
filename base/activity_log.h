// The activity log: one line per event, "%c %02d %s %02d:%02d:%02d %s "
// (mark, day, month name, time, tag) and then the text. The first character
// of a message is its level mark; a message is written when the position of
// its mark in the marks string (9 for any other character) is not above the
// log level. A line can be built in pieces: log_new starts it, log_more
// continues it, and the next log_new or log_line ends it. A line goes to the
// file only once it is ended, whole: runs on several nodes may share one log.
#ifndef VELMOR_BASE_ACTIVITY_LOG_H_
#define VELMOR_BASE_ACTIVITY_LOG_H_

#include <string>

namespace velmor {

inline constexpr char kLogMarks[] = "!+?*$-#: ";
inline constexpr char kLogTag[] = "VLM ";

// Opens the named file for appending, shared with other runs (a shared
// lock). A file that cannot be opened leaves the log without a file, says
// why on standard error and nothing more; every operation then does nothing.
void log_open(const std::string& name, const std::string& tag, int level,
              const std::string& marks);
void log_new(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_more(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_begin_run(const char* name, const char* version);
// Writes "+End, %s (%d)" and, whenever the file is open, one more line end,
// both in one write. Returns the code.
int log_end_run(const char* name, int code);
// Ends a line still open and closes the file.
void log_close();
bool log_is_open();

// While held, what is logged is gathered (see HeldBytes) and also written
// at log_flush, log_close and when the hold ends; a run holds its log, so
// that a line or two for each of hundreds of reports is not a write each.
// A run that is killed loses what it logged since the last write, and the
// line it had open.
void log_hold(bool on);
void log_flush();

// Level of a message: the position of its first character in the marks.
int log_level_of(const char* message);

}  // namespace velmor

#endif  // VELMOR_BASE_ACTIVITY_LOG_H_
