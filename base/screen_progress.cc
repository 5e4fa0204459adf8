#include "base/screen_progress.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "base/screen.h"
#include "platform/console.h"

namespace velmor {
namespace {

bool in_place() { return console_mode(Stream::kOut).terminal; }

// Columns of the widest number shown so far: the next one is written as
// wide, so that the backspaces before it take back exactly what was shown.
size_t scan_width = 6;
size_t open_wait_width = 2;
bool task_wait_shown = false;

size_t digits_of(long number, char (&digits)[24]) {
  return static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
}

}  // namespace

void show_scan_begin(const std::string& path) {
  scan_width = 6;
  if (in_place()) {
    screen_printf("\r\xFE Reading users [%s] ... [%6ld] ", path.c_str(), 1L);
    return;
  }
  screen_printf("\xFE Reading users [%s] ... ", path.c_str());
  console_flush();  // a long scan shows what it reads
}

// Built without printf: it is shown for every 32 users, 31,250 times for a
// million.
void show_scan_count(long number) {
  if (!screen_output || !in_place()) return;
  char digits[24];
  size_t len = digits_of(number, digits);
  char buf[2 * sizeof digits + 4];
  size_t at = scan_width + 2;  // over the number and "] "
  std::memset(buf, '\b', at);
  scan_width = std::max(scan_width, len);
  std::memset(buf + at, ' ', scan_width - len);
  at += scan_width - len;
  std::memcpy(buf + at, digits, len);
  at += len;
  buf[at++] = ']';
  buf[at++] = ' ';
  screen_text(std::string_view(buf, at));
}

void show_scan_end(long number) {
  if (!in_place()) {
    screen_printf("%ld record%s\n", number, number == 1 ? "" : "s");
    return;
  }
  std::string back(scan_width + 2, '\b');
  char digits[24];
  scan_width = std::max(scan_width, digits_of(number, digits));
  screen_printf("%s%*ld]\n", back.c_str(), static_cast<int>(scan_width), number);
}

void show_task_wait(int count) {
  if (in_place()) {
    screen_printf("\r! Waiting for another task (%2d) -", count);
  } else if (!task_wait_shown) {
    screen_printf("! Waiting for another task");
  }
  task_wait_shown = true;
}

void show_task_wait_trying() {
  if (in_place()) screen_printf("\b!");
}

void show_task_wait_tried() {
  if (in_place()) screen_printf("\b \b");
}

void show_task_wait_end() {
  task_wait_shown = false;
  screen_printf("\n");
}

void show_open_wait_begin() {
  open_wait_width = 2;
  screen_printf(in_place() ? "Waiting " : "Waiting ... ");
}

void show_open_wait_count(int count) {
  if (!in_place()) return;
  char digits[24];
  open_wait_width = std::max(open_wait_width, digits_of(count, digits));
  screen_printf("(%*d)", static_cast<int>(open_wait_width), count);
}

void show_open_wait_tried() {
  if (in_place()) screen_text(std::string(open_wait_width + 2, '\b'));
}

void show_open_wait_end(bool opened) {
  if (!in_place()) {
    if (!opened) screen_printf("Timeout ");
    return;
  }
  std::string text(8, '\b');  // over "Waiting "
  // A time-out blanks out the widest count too.
  if (!opened) text += "Timeout" + std::string(open_wait_width + 3, ' ');
  screen_text(text);
}

}  // namespace velmor
