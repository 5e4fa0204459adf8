// The console: standard output and standard error as CP437 byte streams,
// shown as UTF-8 when the stream is a terminal with a UTF-8 locale.
#ifndef VELMOR_PLATFORM_CONSOLE_H_
#define VELMOR_PLATFORM_CONSOLE_H_

#include <string_view>

namespace velmor {

enum class Stream { kOut, kErr };

// Decides once, from the locale of the environment and whether each stream
// is a terminal, whether console text is translated.
void console_init();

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
