// Plain UTF-8 text of a screen: one line of text per screen line, trailing
// blanks trimmed, pages separated by a line holding a form feed.
#ifndef VELMOR_VIEW_RENDER_TEXT_H_
#define VELMOR_VIEW_RENDER_TEXT_H_

#include <string>

#include "view/display_reader.h"

namespace velmor {

// All pages when `page` is 0, else only that page (counted from 1).
std::string render_text(const Screen& screen, size_t page = 0);

}  // namespace velmor

#endif  // VELMOR_VIEW_RENDER_TEXT_H_
