/*
 * Turns the bytes of a display file into pages of character cells, as a caller of a given
 * privilege would see them. next_token() cuts the bytes into tokens and knows nothing of the
 * screen; Reader keeps cursor, colour and page and acts on one token at a time. Input it can't use
 * is noted with its offset and passed over, so reading goes on. A Reader serves one file: run()
 * once, then take(), which moves the result out.
 */
#include "view/display_reader.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "view/priv_names.h"

namespace velmor {
namespace {

// One piece of a display file: a byte or a whole sequence.
enum class TokenKind {
  kGlyph,       // a: the CP437 byte
  kRepeat,      // a: the byte, b: the count
  kAttr,        // a: the attribute
  kPrivTest,    // a: test letter, b: privilege letter
  kClear,
  kMoreOff,
  kPressEnter,
  kMore,
  kReturn,
  kLineFeed,
  kTab,
  kEndMark,     // Ctrl-Z: the text ends here
  kBad,         // skipped: `what` says why
};

// What `a` and `b` hold depends on the kind. `length` is the number of bytes used and is at least
// 1, which keeps the loop in Reader::run() moving.
struct Token {
  TokenKind kind = TokenKind::kGlyph;
  uint8_t a = 0;
  uint8_t b = 0;
  size_t length = 1;
  std::string what;
};

std::string hex_byte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

Token bad(size_t length, std::string what) {
  Token t;
  t.kind = TokenKind::kBad;
  t.length = length;
  t.what = std::move(what);
  return t;
}

Token simple(TokenKind kind, uint8_t a = 0, uint8_t b = 0, size_t length = 1) {
  Token t;
  t.kind = kind;
  t.a = a;
  t.b = b;
  t.length = length;
  return t;
}

// The token that starts at `pos` (< bytes.size()).
Token next_token(std::string_view bytes, size_t pos) {
  // Has no bounds check, so each case compares `left` with the bytes it needs before it reads past
  // the first.
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[pos + i]); };
  size_t left = bytes.size() - pos;
  uint8_t b = at(0);
  switch (b) {
    case 1: return simple(TokenKind::kPressEnter);
    case 4: return simple(TokenKind::kMore);
    case 9: return simple(TokenKind::kTab);
    case 10: return simple(TokenKind::kLineFeed);
    case 11: return simple(TokenKind::kMoreOff);
    case 12: return simple(TokenKind::kClear);
    case 13: return simple(TokenKind::kReturn);
    case 26: return simple(TokenKind::kEndMark);
    case 16:
      if (left < 3) return bad(left, "privilege test cut short by the end of the file");
      return simple(TokenKind::kPrivTest, at(1), at(2), 3);
    case 25:
      if (left < 3) return bad(left, "repeat sequence cut short by the end of the file");
      return simple(TokenKind::kRepeat, at(1), at(2), 3);
    case 22:
      if (left < 2) return bad(left, "AVATAR sequence cut short by the end of the file");
      if (at(1) != 1) return bad(2, "AVATAR command " + hex_byte(at(1)) + " not supported");
      if (left < 3) return bad(left, "set-attribute sequence cut short by the end of the file");
      // 16 is an escape here: the attribute then follows in one more byte, with its top bit
      // cleared. The bytes 22 1 16 0x90 set attribute 0x10.
      if (at(2) != 16) return simple(TokenKind::kAttr, at(2), 0, 3);
      if (left < 4) return bad(left, "set-attribute sequence cut short by the end of the file");
      return simple(TokenKind::kAttr, static_cast<uint8_t>(at(3) & 0x7F), 0, 4);
    default:
      if (b < 32) return bad(1, "unknown control byte " + hex_byte(b));
      return simple(TokenKind::kGlyph, b);
  }
}

// Whether a caller of privilege `priv` passes the test; none for a test the
// BBS would not know.
std::optional<bool> passes(uint8_t test, uint8_t letter, int priv) {
  // An unknown letter gives no answer rather than a failed test; apply() then notes it and leaves
  // the line visible.
  std::optional<int> level = priv_of_letter(static_cast<char>(letter));
  if (!level) return std::nullopt;
  switch (test) {
    case 'L': case 'l': return priv >= *level;
    case 'B': case 'b': return priv <= *level;
    case 'Q': case 'q': return priv == *level;
    case 'X': case 'x': return priv != *level;
    default: return std::nullopt;
  }
}

std::string shown_byte(uint8_t b) {
  if (b >= 32 && b < 127) return std::string("'") + static_cast<char>(b) + "'";
  return hex_byte(b);
}

class Reader {
 public:
  // page() takes the last page, so there must be one from the start. An empty file yields this
  // single empty page.
  explicit Reader(int priv) : priv_(priv) { screen_.pages.emplace_back(); }

  void run(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size() && !full_) {
      Token t = next_token(bytes, pos);
      // Checked before `hiding_`, so the mark ends the text even inside a hidden line.
      if (t.kind == TokenKind::kEndMark) {
        if (pos + 1 < bytes.size()) {
          skip(pos + 1, std::to_string(bytes.size() - pos - 1) +
                            " bytes after the end-of-file mark (Ctrl-Z) not read");
        }
        break;
      }
      // Hidden text is still cut into tokens, so a byte 10 that is an argument, as in the
      // attribute sequence 22 1 10, does not end the line. The line feed that does is not applied,
      // so a line hidden from its start leaves no blank row.
      if (hiding_) {
        // The rest of a line that a privilege test keeps from this caller.
        if (t.kind == TokenKind::kLineFeed) hiding_ = false;
      } else {
        apply(t, pos);
      }
      pos += t.length;
    }
    if (full_ && pos < bytes.size()) {
      skip(pos, "stopped after " + std::to_string(kMaxScreenLines) + " screen lines; " +
                    std::to_string(bytes.size() - pos) + " bytes not read");
    }
    // A prompt opens a page for what follows; when nothing was printed after it, that page goes
    // again.
    if (screen_.pages.size() > 1 && page().lines.empty() && page().end == PageEnd::kNone) {
      screen_.pages.pop_back();
    }
  }

  Screen take() { return std::move(screen_); }

 private:
  Page& page() { return screen_.pages.back(); }

  void apply(const Token& t, size_t pos) {
    switch (t.kind) {
      case TokenKind::kGlyph: put(t.a); break;
      case TokenKind::kRepeat: repeat(t.a, t.b, pos); break;
      case TokenKind::kAttr: attr_ = t.a; break;
      case TokenKind::kPrivTest: {
        std::optional<bool> ok = passes(t.a, t.b, priv_);
        if (!ok) {
          skip(pos, "unknown privilege test " + shown_byte(t.a) + " " + shown_byte(t.b));
        } else if (!*ok) {
          hiding_ = true;
        }
        break;
      }
      case TokenKind::kClear:
        // Lines exist only once something is printed, so a clear at the start, after another clear
        // or right after a prompt adds no empty page.
        if (!page().lines.empty()) screen_.pages.emplace_back();
        row_ = 0;
        col_ = 0;
        break;
      case TokenKind::kMoreOff: screen_.more_off = true; break;
      case TokenKind::kPressEnter: prompt(kPressEnterPrompt, PageEnd::kPressEnter); break;
      case TokenKind::kMore: prompt(kMorePrompt, PageEnd::kMore); break;
      case TokenKind::kReturn: col_ = 0; break;
      // Also returns to the first column, so lines ending in a bare line feed and in CR LF come
      // out alike.
      case TokenKind::kLineFeed: ++row_; col_ = 0; break;
      // Columns 0 to 7 go to 8, column 8 goes to 16. At the right edge the cursor stops at
      // kScreenWidth, and the next character wraps.
      case TokenKind::kTab: col_ = std::min(kScreenWidth, (col_ / 8 + 1) * 8); break;
      case TokenKind::kEndMark: break;
      case TokenKind::kBad: skip(pos, t.what); break;
    }
  }

  // Each repeated byte acts as it would alone, but only printing bytes and
  // line controls make sense repeated.
  void repeat(uint8_t ch, uint8_t count, size_t pos) {
    // Read alone, a byte that starts a longer sequence, such as 22, comes out as kBad, so it is
    // noted below and not repeated.
    TokenKind kind = next_token(std::string_view(reinterpret_cast<const char*>(&ch), 1), 0).kind;
    if (kind == TokenKind::kGlyph) {
      put(ch, count);
      return;
    }
    if (kind != TokenKind::kReturn && kind != TokenKind::kLineFeed && kind != TokenKind::kTab) {
      skip(pos, "repeat of control byte " + hex_byte(ch));
      return;
    }
    Token one = simple(kind, ch);
    // `one` is never a repeat itself, so this can't recurse further. Repeated line feeds only move
    // `row_`; no lines are made until something is printed.
    for (int i = 0; i < count; ++i) apply(one, pos);
  }

  // Characters at the cursor; a terminal wraps only when the next one comes.
  void put(uint8_t ch, int count = 1) {
    while (count > 0 && !full_) {
      if (col_ >= kScreenWidth) {
        ++row_;
        col_ = 0;
      }
      std::vector<ScreenLine>& lines = page().lines;
      if (lines.size() <= row_) {
        // Rows passed over by line feeds are made now: with 2 lines on the page and the cursor in
        // row 4, 3 are added. The limit is tested before resize(), so a far row can't allocate
        // beyond it.
        size_t more = row_ + 1 - lines.size();
        if (line_count_ + more > kMaxScreenLines) {
          full_ = true;
          return;
        }
        line_count_ += more;
        lines.resize(row_ + 1);
      }
      int n = std::min(count, kScreenWidth - col_);
      ScreenLine& line = lines[row_];
      size_t end = static_cast<size_t>(col_ + n);
      // Cells that a tab jumped over get the default Cell; a line is stored only as far as it was
      // written.
      if (line.size() < end) line.resize(end);
      // Overwrites what is there, so text after a carriage return replaces the start of the line.
      std::fill(line.begin() + col_, line.begin() + static_cast<std::ptrdiff_t>(end), Cell{ch, attr_});
      col_ += n;
      count -= n;
    }
  }

  void prompt(const char* text, PageEnd end) {
    for (const char* p = text; *p != '\0'; ++p) put(static_cast<uint8_t>(*p));
    page().end = end;
    screen_.pages.emplace_back();
    row_ = 0;
    col_ = 0;
  }

  void skip(size_t offset, std::string what) {
    // Only the list is capped; the count goes on, so it can exceed the number of notes.
    if (screen_.skipped.size() < kMaxSkipNotes) {
      screen_.skipped.push_back(SkipNote{offset, std::move(what)});
    }
    ++screen_.skipped_count;
  }

  int priv_;
  Screen screen_;
  size_t row_ = 0;
  // May equal kScreenWidth after a full line: the wrap is still to come, and a line feed at that
  // point moves down one row, not two.
  int col_ = 0;
  uint8_t attr_ = kDefaultAttr;
  bool hiding_ = false;
  bool full_ = false;
  // Counts the lines of all pages together and never goes down, so kMaxScreenLines limits the
  // whole file and not a page.
  size_t line_count_ = 0;
};

}  // namespace

Screen read_display(std::string_view bytes, int priv) {
  Reader reader(priv);
  reader.run(bytes);
  return reader.take();
}

}  // namespace velmor
