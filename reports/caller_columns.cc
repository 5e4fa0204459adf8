#include "reports/caller_columns.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "output/display_writer.h"

namespace velmor {
namespace {

int magnitude(int32_t width) {
  long m = std::labs(static_cast<long>(width));
  return m > kMaxColumnWidth ? kMaxColumnWidth : static_cast<int>(m);
}

// Whole numbers are written without printf: a list of thousands of calls
// has ten of them a row. Each gives what "%d" (or "%lu") gives.
std::string decimal(int64_t v) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// "%02d" for the hour and minute fields of a record (0..31, 0..63).
void append_two_digits(std::string& text, int v) {
  if (v < 10) text.push_back('0');
  text += decimal(v);
}

// Speeds in thousands, the factor held in single precision as the lists
// have always shown them (10250 gives 10.3k). A list holds few different
// speeds: the text of the last few is kept rather than formatted again.
std::string kilo_speed(uint32_t baud) {
  struct Known {
    uint32_t baud = 0;
    std::string text;
  };
  static std::array<Known, 8> known;
  static size_t next = 0;
  for (const Known& k : known)
    if (k.baud == baud && !k.text.empty()) return k.text;
  const float factor = 0.001f;
  float value = static_cast<float>(baud) * factor;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%4.1fk", static_cast<double>(value));
  std::string text(buf, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1) : 0);
  known[next] = {baud, text};
  next = (next + 1) % known.size();
  return text;
}

// Kilobytes, or whole megabytes when the number is wider than the column.
std::string kilobytes(uint32_t kb, int width) {
  std::string text = decimal(kb);
  if (static_cast<long>(text.size()) > width) text = decimal(kb / 1024) + "m";
  return text;
}

}  // namespace

CallerLayout caller_layout(const Settings& s) {
  CallerLayout layout;
  for (int32_t entry : s.calloptions) {
    if (entry == 0) break;
    CallerColumn col;
    if (entry < 0) {
      col.width = magnitude(entry);
    } else if (entry <= kColumnKinds) {
      int32_t width = s.callwidth[static_cast<size_t>(entry - 1)];
      col.kind = entry;
      col.width = magnitude(width);
      col.right_aligned = width < 0;
    } else {
      continue;
    }
    layout.columns.push_back(col);
    layout.width += col.width;
  }
  layout.margin = layout.width < 75 ? (75 - layout.width) / 2 : 0;
  return layout;
}

std::string caller_cell_text(const Settings& s, const CallerColumn& col,
                             const CallerRecord& caller, const CallerView& view, long number) {
  std::string_view local = text_of(s.local);
  switch (col.kind) {
    case column::no:
      return decimal(number);
    case column::name:
      return std::string(view.name);
    case column::city:
      return std::string(view.city);
    case column::line:
      return decimal(caller.line);
    case column::baud:
    case column::baudk:
    case column::baudo:
      // A call that only the BBS's caller log named: its speed is unknown.
      if (caller.baud == kUnknownBaud) return {};
      if (caller.baud == 0) return std::string(local);
      if (col.kind == column::baudk) return kilo_speed(caller.baud);
      if (col.kind == column::baudo) return decimal(caller.baud);
      if (caller.baud < 10000) return decimal(caller.baud);
      return kilo_speed(caller.baud);
    case column::time: {
      int h = caller.hour();
      int m = caller.minute();
      std::string text;
      if (s.misc(kUse24Hours)) {
        append_two_digits(text, h);
      } else {
        text = decimal(h % 12 == 0 ? 12 : h % 12);
      }
      text.push_back(':');
      append_two_digits(text, m);
      if (!s.misc(kUse24Hours)) text.push_back(h < 12 ? 'a' : 'p');
      return text;
    }
    case column::onfor: {
      int m = caller.onfor;
      if (m < 60) return decimal(m);
      if (m < 6000) {
        std::string text = decimal(m / 60) + ":";
        append_two_digits(text, m % 60);
        return text;
      }
      return {};
    }
    case column::calls:
      return decimal(caller.calls);
    case column::tdnkb:
      return kilobytes(caller.tdnkb, col.width);
    case column::dnkb:
      return kilobytes(caller.dnkb, col.width);
    case column::tupkb:
      return kilobytes(caller.tupkb, col.width);
    case column::priv:
      // Levels beyond the named ones have no display name.
      if (caller.priv < kPrivTwit || caller.priv > kPrivHidden) return {};
      return std::string(text_of(s.privname[caller.priv - kPrivTwit]));
    default:
      return {};
  }
}

void disp_cell(std::string_view text, const CallerColumn& col) {
  std::string_view cut = text.substr(0, static_cast<size_t>(col.width));
  int pad = col.width - static_cast<int>(cut.size());
  if (col.right_aligned) disp_fill(' ', pad);
  disp_text(cut, cut.size());
  if (!col.right_aligned) disp_fill(' ', pad);
}

}  // namespace velmor
