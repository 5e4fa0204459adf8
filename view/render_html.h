// A standalone HTML page of one or more screens: CP437 glyphs on an
// 80-column monospace grid in the 16 PC colours (blink included), one
// section per page, no external assets.
#ifndef VELMOR_VIEW_RENDER_HTML_H_
#define VELMOR_VIEW_RENDER_HTML_H_

#include <string>
#include <vector>

#include "view/display_reader.h"

namespace velmor {

struct NamedScreen {
  std::string name;  // shown in the headings and the title
  Screen screen;
};

// All pages when `page` is 0, else only that page of each screen.
std::string render_html(const std::vector<NamedScreen>& screens, size_t page = 0);

}  // namespace velmor

#endif  // VELMOR_VIEW_RENDER_HTML_H_
