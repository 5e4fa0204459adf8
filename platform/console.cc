#include "platform/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace velmor {
namespace {

bool translate[2] = {false, false};

struct Held {
  bool on = false;
  std::string bytes;
  std::chrono::steady_clock::time_point last_write{};
};

Held held;

constexpr size_t kHeldBytes = 16384;
constexpr auto kHeldTime = std::chrono::milliseconds(100);

void write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    done += static_cast<size_t>(r);
  }
}

void write_now(Stream stream, std::string_view cp437) {
  int index = stream == Stream::kOut ? 0 : 1;
  int fd = index + 1;
  if (translate[index]) {
    write_all(fd, cp437_to_utf8(cp437));
  } else {
    write_all(fd, cp437);
  }
}

}  // namespace

void console_init() {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = old ? old : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  translate[0] = utf8 && ::isatty(1);
  translate[1] = utf8 && ::isatty(2);
}

void console_write(Stream stream, std::string_view cp437) {
  if (!held.on || stream == Stream::kErr) {
    console_flush();  // what was shown before comes first
    write_now(stream, cp437);
    return;
  }
  held.bytes.append(cp437);
  auto now = std::chrono::steady_clock::now();
  if (held.bytes.size() >= kHeldBytes || now - held.last_write >= kHeldTime) {
    console_flush();
    held.last_write = now;
  }
}

void console_flush() {
  if (held.bytes.empty()) return;
  write_now(Stream::kOut, held.bytes);
  held.bytes.clear();
}

void console_hold(bool on) {
  if (!on) console_flush();
  held.on = on;
}

}  // namespace velmor
