/*
 * Writes a Screen as terminal text, line by line: trailing blanks are cut first, then a colour
 * sequence is written only where the attribute changes, with the glyphs between.
 */
#include "view/render_ansi.h"

#include "view/glyph.h"

namespace velmor {
namespace {

// PC colour order (blue first) to ANSI order (red first).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Only the background bits count: a blank shows neither foreground nor blink. 0xFF is CP437's
// no-break space.
bool trimmable(const Cell& c) { return (c.ch == ' ' || c.ch == 0xFF) && (c.attr & 0x70) == 0; }

}  // namespace

std::string ansi_colour(uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  // The leading 0 resets everything first, so blink from an earlier cell does not carry over.
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  s += std::to_string(fg < 8 ? 30 + kAnsiOf[fg] : 90 + kAnsiOf[fg - 8]);
  s += ';';
  s += std::to_string(40 + kAnsiOf[bg]);
  s += 'm';
  return s;
}

std::string render_ansi(const Screen& screen, size_t page) {
  std::string out;
  size_t count = screen.pages.size();
  for (size_t p = 0; p < count; ++p) {
    if (page != 0 && p + 1 != page) continue;
    if (page == 0 && p > 0) {
      out += "\x1b[0;2m\u2500\u2500\u2500 page " + std::to_string(p + 1) + " of " +
             std::to_string(count) + " \u2500\u2500\u2500\x1b[0m\n";
    }
    for (const ScreenLine& line : screen.pages[p].lines) {
      size_t end = line.size();
      while (end > 0 && trimmable(line[end - 1])) --end;
      // No attribute equals -1, so the first cell writes its colour; a line trimmed to nothing
      // writes no sequences.
      int current = -1;
      for (size_t i = 0; i < end; ++i) {
        if (line[i].attr != current) {
          current = line[i].attr;
          out += ansi_colour(line[i].attr);
        }
        append_glyph(out, line[i].ch);
      }
      if (current >= 0) out += "\x1b[0m";
      out += '\n';
    }
  }
  return out;
}

}  // namespace velmor
