/*
 * Builds the whole HTML document as one string. The style sheet defines a class for each
 * foreground, background and blink, and append_line writes each screen line as spans that refer to
 * those classes, so the class names in style_sheet and classes must agree. Screen names and cell
 * characters are escaped on their way in.
 */
#include "view/render_html.h"

#include "view/glyph.h"

namespace velmor {
namespace {

// Indexed by PC colour number, blue before red; the upper eight are the bright ones.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string style_sheet() {
  std::string css =
      "body{background:#202020;color:#ddd;font-family:sans-serif;margin:1.5em}\n"
      "h1{font-size:1.2em}h2{font-size:1em;font-weight:normal;margin:1.2em 0 .4em}\n"
      "section.page{margin-bottom:2em}\n"
      "pre.screen{display:inline-block;margin:0;padding:.5em;background:#000;"
      "font-family:\"DejaVu Sans Mono\",\"Cascadia Mono\",Consolas,\"Liberation Mono\","
      "monospace;font-size:16px;line-height:1.15;white-space:pre;width:80ch;"
      "overflow:hidden}\n"
      ".k{animation:blink 1.07s steps(1) infinite}\n"
      "@keyframes blink{50%{color:transparent}}\n";
  for (int i = 0; i < 16; ++i) {
    css += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
    // An attribute has three background bits, its top bit being blink, so only eight backgrounds
    // are needed.
    if (i < 8) css += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
    css += '\n';
  }
  return css;
}

// Works byte by byte; the bytes of a multi-byte UTF-8 character match none of the cases and pass
// unchanged.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// Attribute 0x8C gives "f12 b0 k": low four bits 12, background 0, top bit set.
std::string classes(uint8_t attr) {
  // Appended piece by piece: GCC 12 at -O3 takes "f" + std::string for an
  // overlapping copy (-Wrestrict).
  std::string s = "f";
  s += std::to_string(attr & 0x0F);
  s += " b";
  s += std::to_string((attr >> 4) & 7);
  if (attr & 0x80) s += " k";
  return s;
}

// One screen line as spans of equal colour, padded to the full width.
void append_line(std::string& out, const ScreenLine& line) {
  // No attribute equals -1, so column 0 opens a span, and one is still open when the loop ends;
  // the closing tag after it relies on that.
  int current = -1;
  for (int col = 0; col < kScreenWidth; ++col) {
    size_t i = static_cast<size_t>(col);
    // Columns past the line's end become blanks in the default attribute, so an empty line still
    // yields 80 cells.
    Cell cell = i < line.size() ? line[i] : Cell{};
    if (cell.attr != current) {
      if (current >= 0) out += "</span>";
      current = cell.attr;
      out += "<span class=\"" + classes(cell.attr) + "\">";
    }
    switch (cell.ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: append_glyph(out, cell.ch);
    }
  }
  out += "</span>\n";
}

}  // namespace

std::string render_html(const std::vector<NamedScreen>& screens, size_t page) {
  std::string title;
  for (const NamedScreen& s : screens) {
    if (!title.empty()) title += ", ";
    title += s.name;
  }
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  append_escaped(out, title);
  out += "</title>\n<style>\n" + style_sheet() + "</style>\n</head>\n<body>\n";
  for (const NamedScreen& s : screens) {
    size_t count = s.screen.pages.size();
    for (size_t p = 0; p < count; ++p) {
      // A screen with fewer pages than `page` adds no section, though its name stays in the title.
      if (page != 0 && p + 1 != page) continue;
      out += "<section class=\"page\">\n<h2>";
      append_escaped(out, s.name);
      out += " &middot; page " + std::to_string(p + 1) + " of " + std::to_string(count);
      if (s.screen.more_off) out += " &middot; More prompts off";
      out += "</h2>\n<pre class=\"screen\">";
      for (const ScreenLine& line : s.screen.pages[p].lines) append_line(out, line);
      out += "</pre>\n</section>\n";
    }
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace velmor
