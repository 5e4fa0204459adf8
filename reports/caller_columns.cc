#include "reports/caller_columns.h"

#include <cstdio>
#include <cstdlib>

#include "output/display_writer.h"

namespace velmor {
namespace {

int magnitude(int32_t width) {
  long m = std::labs(static_cast<long>(width));
  return m > kMaxColumnWidth ? kMaxColumnWidth : static_cast<int>(m);
}

std::string format(const char* fmt, auto... args) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return n > 0 ? std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n)
                                                                        : sizeof buf - 1)
               : std::string();
}

// Speeds in thousands, the factor held in single precision as the lists
// have always shown them (10250 gives 10.3k).
std::string kilo_speed(uint32_t baud) {
  const float factor = 0.001f;
  float value = static_cast<float>(baud) * factor;
  return format("%4.1fk", static_cast<double>(value));
}

// Kilobytes, or whole megabytes when the number is wider than the column.
std::string kilobytes(uint32_t kb, int width) {
  std::string text = format("%lu", static_cast<unsigned long>(kb));
  if (static_cast<long>(text.size()) > width)
    text = format("%lum", static_cast<unsigned long>(kb / 1024));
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
      return format("%ld", number);
    case column::name:
      return std::string(view.name);
    case column::city:
      return std::string(view.city);
    case column::line:
      return format("%d", caller.line);
    case column::baud:
      if (caller.baud == 0) return std::string(local);
      if (caller.baud < 10000) return format("%lu", static_cast<unsigned long>(caller.baud));
      return kilo_speed(caller.baud);
    case column::baudk:
      if (caller.baud == 0) return std::string(local);
      return kilo_speed(caller.baud);
    case column::baudo:
      if (caller.baud == 0) return std::string(local);
      return format("%lu", static_cast<unsigned long>(caller.baud));
    case column::time: {
      int h = caller.hour();
      int m = caller.minute();
      if (s.misc(kUse24Hours)) return format("%02d:%02d", h, m);
      return format("%d:%02d%c", h % 12 == 0 ? 12 : h % 12, m, h < 12 ? 'a' : 'p');
    }
    case column::onfor: {
      int m = caller.onfor;
      if (m < 60) return format("%d", m);
      if (m < 6000) return format("%d:%02d", m / 60, m % 60);
      return {};
    }
    case column::calls:
      return format("%u", static_cast<unsigned>(caller.calls));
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
