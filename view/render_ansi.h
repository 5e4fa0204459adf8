// A screen for a colour terminal: ANSI colour sequences (the 16 PC colours,
// blink) and UTF-8 glyphs. Each line ends with the colours reset; trailing
// blanks on black are trimmed; pages are separated by a dim rule line.
#ifndef VELMOR_VIEW_RENDER_ANSI_H_
#define VELMOR_VIEW_RENDER_ANSI_H_

#include <string>

#include "view/display_reader.h"

namespace velmor {

// The select-graphic-rendition sequence of a PC attribute.
std::string ansi_colour(uint8_t attr);

// All pages when `page` is 0, else only that page (counted from 1).
std::string render_ansi(const Screen& screen, size_t page = 0);

}  // namespace velmor

#endif  // VELMOR_VIEW_RENDER_ANSI_H_
