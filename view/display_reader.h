// Reads a display file the way the BBS shows it to one caller and gives the
// screens that caller sees: pages of 80-column lines of {CP437 byte, PC
// attribute} cells.
//
// Understood: CP437 text; CR, LF and TAB; AVATAR set attribute (22 1 a, where
// a = 16 escapes the next byte, taken with its top bit cleared) and repeat
// (25 c n); clear screen (12), which starts a new page unless the page is
// still empty; More off (11); the press-Enter (1) and More (4) prompts, each
// drawn at the cursor and ending its page; the privilege tests (16, test
// letter, privilege letter) that hide the rest of the line, its line end
// included, from callers they do not admit: L at least, B at most, Q equal,
// X not equal to the letter's level. A Ctrl-Z (26) ends the text as it does
// on the BBS. Anything else below 32 is skipped and reported, as are unknown
// AVATAR commands, unknown tests and truncated sequences.
#ifndef VELMOR_VIEW_DISPLAY_READER_H_
#define VELMOR_VIEW_DISPLAY_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

inline constexpr int kScreenWidth = 80;
inline constexpr uint8_t kDefaultAttr = 7;  // light grey on black
// Texts drawn for the prompts; the BBS's own wording varies with its language.
inline constexpr char kPressEnterPrompt[] = "[Press ENTER]";
inline constexpr char kMorePrompt[] = "[More]";
// A page's lines beyond this many, in all, are not read: a bound on what a
// damaged file of repeat sequences can make us hold.
inline constexpr size_t kMaxScreenLines = 100000;
// Skipped pieces described one by one; beyond this only counted.
inline constexpr size_t kMaxSkipNotes = 100;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttr;
};

// Cells from column 0; a line may be shorter than the screen.
using ScreenLine = std::vector<Cell>;

enum class PageEnd { kNone, kPressEnter, kMore };

struct Page {
  std::vector<ScreenLine> lines;
  PageEnd end = PageEnd::kNone;
};

struct SkipNote {
  size_t offset = 0;  // of the first skipped byte in the file
  std::string what;
};

struct Screen {
  std::vector<Page> pages;  // at least one, possibly empty
  bool more_off = false;    // the file turned the BBS's own More prompts off
  std::vector<SkipNote> skipped;  // the first kMaxSkipNotes
  size_t skipped_count = 0;       // all of them
};

// The screens that a caller of privilege `priv` (-2..11) sees.
Screen read_display(std::string_view bytes, int priv);

}  // namespace velmor

#endif  // VELMOR_VIEW_DISPLAY_READER_H_
