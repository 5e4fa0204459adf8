/*
 * Sends CP437 text to standard output and standard error, converting it to UTF-8 when the stream's
 * mode asks for it. Both modes start as raw bytes and no terminal until console_init or
 * console_set_mode sets them. Held output is emptied before any direct write, which keeps the two
 * streams in the order of the calls.
 */
#include "platform/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/held_bytes.h"

namespace velmor {
namespace {

ConsoleMode modes[2];

bool holding = false;
HeldBytes held;

void write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // One call may take only part of the bytes, so the loop goes on from `done`.
    ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += static_cast<size_t>(r);
  }
}

void write_now(Stream stream, std::string_view cp437) {
  int index = stream == Stream::kOut ? 0 : 1;
  int fd = index + 1;
  if (modes[index].utf8) {
    write_all(fd, cp437_to_utf8(cp437));
  } else {
    write_all(fd, cp437);
  }
}

}  // namespace

void console_init() {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because the next setlocale call may overwrite the string that `old` points to.
  std::string saved = old ? old : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  modes[0] = {utf8, ::isatty(1) != 0};
  modes[1] = {utf8, ::isatty(2) != 0};
}

ConsoleMode console_mode(Stream stream) { return modes[stream == Stream::kOut ? 0 : 1]; }

void console_set_mode(Stream stream, ConsoleMode mode) {
  modes[stream == Stream::kOut ? 0 : 1] = mode;
}

void console_write(Stream stream, std::string_view cp437) {
  if (!holding || stream == Stream::kErr) {
    console_flush();  // what was shown before comes first
    write_now(stream, cp437);
    return;
  }
  if (held.add(cp437)) console_flush();
}

void console_flush() {
  if (!held.empty()) write_now(Stream::kOut, held.take());
}

void console_hold(bool on) {
  // Flushed first, so that nothing stays behind in `held` once the hold is over.
  if (!on) console_flush();
  holding = on;
}

}  // namespace velmor
