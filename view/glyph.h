// The look of a screen cell's CP437 byte as UTF-8 text.
#ifndef VELMOR_VIEW_GLYPH_H_
#define VELMOR_VIEW_GLYPH_H_

#include <cstdint>
#include <string>

namespace velmor {

// Appends the glyph of `ch` (32..255; 127 is the house sign the PC shows).
void append_glyph(std::string& out, uint8_t ch);

}  // namespace velmor

#endif  // VELMOR_VIEW_GLYPH_H_
