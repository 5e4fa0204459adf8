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

}  // namespace velmor

#endif  // VELMOR_PLATFORM_CONSOLE_H_
