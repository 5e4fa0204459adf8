// The console: standard output and standard error as CP437 byte streams,
// written as UTF-8 where the locale's character set is UTF-8.
#ifndef VELMOR_PLATFORM_CONSOLE_H_
#define VELMOR_PLATFORM_CONSOLE_H_

#include <string_view>

namespace velmor {

enum class Stream { kOut, kErr };

// How a stream shows the console text.
struct ConsoleMode {
  bool utf8 = false;      // the CP437 text is written as UTF-8
  bool terminal = false;  // in-place updates (\r, \b) show as such
};

// Decides once for each stream: UTF-8 from the locale of the environment
// (LC_ALL, LC_CTYPE, LANG), whatever the stream is; terminal from isatty.
// A pipe, a file or a mail from cron then reads like the screen, and the
// C locale keeps the raw bytes.
void console_init();
ConsoleMode console_mode(Stream stream);
// Sets what console_init decides, for tests.
void console_set_mode(Stream stream, ConsoleMode mode);

void console_write(Stream stream, std::string_view cp437);

// While held, standard output is gathered (see HeldBytes) and also written
// before anything goes to standard error, at console_flush, and when the
// hold ends: a scan of a million users shows its progress 31,250 times,
// which written one by one costs more than reading the users. The bytes
// are the same.
void console_hold(bool on);
void console_flush();

}  // namespace velmor

#endif  // VELMOR_PLATFORM_CONSOLE_H_
