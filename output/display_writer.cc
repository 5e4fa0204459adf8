#include "output/display_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_replace.h"

namespace velmor {
namespace {

// The line being built. Its appends are many and tiny (a colour is three
// bytes, a bar two), so each goes straight into room kept ahead.
class LineBuffer {
 public:
  char* room(size_t n) {
    if (n > bytes_.size() - size_) grow(n);
    char* at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  void append(const char* text, size_t n) {
    if (n > 0) std::memcpy(room(n), text, n);
  }
  void clear() { size_ = 0; }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  [[gnu::noinline]] void grow(size_t n) { bytes_.resize(std::max(bytes_.size() * 2, size_ + n)); }

  std::vector<char> bytes_ = std::vector<char>(1024);
  size_t size_ = 0;
};

struct Writer {
  std::string out_buf;
  LineBuffer line_buf;
  uint8_t cur_attr = kNoAttr;
  File* out_file = nullptr;
};

Writer writer;

// Length of the control sequence starting at line[i], or 0 when the byte
// there is ordinary text.
size_t sequence_length(std::string_view line, size_t i) {
  auto at = [&](size_t k) { return static_cast<uint8_t>(line[k]); };
  size_t left = line.size() - i;
  switch (at(i)) {
    case kAvatarAttr:
      if (left >= 2 && at(i + 1) == 1) {
        // Attribute 16 is an escape: the byte after it carries the attribute.
        if (left >= 3 && at(i + 2) == 16) return left >= 4 ? 4 : left;
        return left >= 3 ? 3 : left;
      }
      return 0;
    case kAvatarRepeat:
    case kPrivTest:
      return left >= 3 ? 3 : left;
    default:
      return 0;
  }
}

void write_run(std::string& out, char c, size_t n) {
  while (n > 0) {
    size_t part = n > 255 ? 255 : n;
    if (part >= 4) {
      out.push_back(static_cast<char>(kAvatarRepeat));
      out.push_back(c);
      out.push_back(static_cast<char>(part));
    } else {
      out.append(part, c);
    }
    n -= part;
  }
}

}  // namespace

void pack_line(std::string_view line, std::string& out) {
  // Bytes go out in stretches: everything between two packed runs is copied
  // in one piece.
  const char* p = line.data();
  const size_t n = line.size();
  size_t copied = 0;
  size_t i = 0;
  out.reserve(out.size() + n);
  auto pack_run = [&](size_t from, size_t to) {
    out.append(p + copied, from - copied);
    write_run(out, p[from], to - from);
    copied = to;
  };
  while (i < n) {
    const char c = p[i];
    const auto u = static_cast<uint8_t>(c);
    if (u == kAvatarAttr || u == kAvatarRepeat || u == kPrivTest) {
      // Sequences are kept whole and copied with the stretch; the common
      // set-attribute is told here, the rest by sequence_length.
      if (u == kAvatarAttr && n - i >= 3 && p[i + 1] == 1 && p[i + 2] != 16) {
        i += 3;
        continue;
      }
      size_t seq = sequence_length(line, i);
      if (seq > 0) {
        i += seq;
        continue;
      }
      size_t j = i + 1;
      while (j < n && p[j] == c && sequence_length(line, j) == 0) ++j;
      if (j - i >= 4) pack_run(i, j);
      i = j;
      continue;
    }
    // Most bytes start no run: the fourth byte tells at once. A run shorter
    // than four is passed over a byte at a time, which finds no run inside
    // it either.
    if (i + 3 < n && p[i + 3] == c && p[i + 1] == c && p[i + 2] == c) {
      size_t j = i + 4;
      while (j < n && p[j] == c) ++j;
      pack_run(i, j);
      i = j;
    } else {
      ++i;
    }
  }
  out.append(p + copied, n - copied);
}

bool disp_open(File* file) {
  if (!file || !file->is_open()) return false;
  writer.out_buf.clear();
  writer.line_buf.clear();
  writer.cur_attr = kNoAttr;
  writer.out_file = file;
  return true;
}

void disp_char(uint8_t c) { *writer.line_buf.room(1) = static_cast<char>(c); }

void disp_text(std::string_view text, size_t max) {
  writer.line_buf.append(text.data(), std::min(text.size(), max));
}

void disp_fill(uint8_t c, int count) {
  if (count > 0) {
    const auto n = static_cast<size_t>(count);
    std::memset(writer.line_buf.room(n), c, n);
  }
}

void disp_printf(const char* format, ...) {
  char buf[1001];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n <= 0) return;
  size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
  writer.line_buf.append(buf, len);
}

void disp_number(int64_t v, int width) {
  char buf[24];
  const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  const auto len = static_cast<int>(end - buf);
  if (width > len) disp_fill(' ', width - len);
  writer.line_buf.append(buf, static_cast<size_t>(len));
}

void disp_colour(uint8_t attr) {
  if (attr == writer.cur_attr) return;
  writer.cur_attr = attr;
  // Attribute 16 is the escape byte: it travels as 16, 144.
  char* at = writer.line_buf.room(attr == 16 ? 4 : 3);
  at[0] = static_cast<char>(kAvatarAttr);
  at[1] = 1;
  at[2] = static_cast<char>(attr);
  if (attr == 16) at[3] = static_cast<char>(144);
}

void disp_pack_line() {
  pack_line(writer.line_buf.view(), writer.out_buf);
  writer.line_buf.clear();
}

void disp_newline() {
  writer.line_buf.append("\r\n", 2);
  disp_pack_line();
}

bool disp_close() {
  disp_pack_line();
  File* file = writer.out_file;
  writer.out_file = nullptr;
  // The opener may have kept the old contents: written over, then cut to
  // the new length.
  return file && file->seek(0) && file->write(writer.out_buf.data(), writer.out_buf.size()) &&
         file->truncate(static_cast<int64_t>(writer.out_buf.size()));
}

bool disp_close_replacing(const std::string& path) {
  disp_pack_line();
  File* file = writer.out_file;
  writer.out_file = nullptr;
  if (!file) return false;
  // A report that came out as it was is left alone: after a call most of a
  // big system's reports (every other node's graphs) are unchanged, and
  // reading one costs a fraction of replacing it.
  if (file_holds(*file, writer.out_buf.data(), writer.out_buf.size())) return true;
  // A report can be made again: not synced, which would cost a wait for
  // the disk on each of a run's many reports, and swapped with a spare.
  return replace_held_file(*file, path, writer.out_buf.data(), writer.out_buf.size(),
                           Durability::kSpare);
}

const std::string& disp_output() { return writer.out_buf; }

}  // namespace velmor
