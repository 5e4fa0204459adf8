/*
 * Appends the glyphs of the chosen pages to one string, line by line, after cutting trailing
 * blanks.
 */
#include "view/render_text.h"

#include "view/glyph.h"

namespace velmor {
namespace {

bool blank(uint8_t ch) { return ch == ' ' || ch == 0xFF; }

}  // namespace

std::string render_text(const Screen& screen, size_t page) {
  std::string out;
  for (size_t p = 0; p < screen.pages.size(); ++p) {
    // `page` counts from 1 and p from 0, so page 2 matches p == 1.
    if (page != 0 && p + 1 != page) continue;
    if (page == 0 && p > 0) out += "\f\n";
    for (const ScreenLine& line : screen.pages[p].lines) {
      size_t end = line.size();
      while (end > 0 && blank(line[end - 1].ch)) --end;
      for (size_t i = 0; i < end; ++i) append_glyph(out, line[i].ch);
      out += '\n';
    }
  }
  return out;
}

}  // namespace velmor
