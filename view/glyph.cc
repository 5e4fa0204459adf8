/*
 * Turns one CP437 byte into UTF-8 through cp437_to_utf8, except 127, which is mapped here.
 */
#include "view/glyph.h"

#include <string_view>

#include "platform/cp437.h"

namespace velmor {

void append_glyph(std::string& out, uint8_t ch) {
  if (ch == 0x7F) {
    out += "\u2302";
    return;
  }
  char c = static_cast<char>(ch);
  out += cp437_to_utf8(std::string_view(&c, 1));
}

}  // namespace velmor
