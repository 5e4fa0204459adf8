#include "output/display_writer.h"

#include <cstdarg>
#include <cstdio>

#include "platform/file_replace.h"

namespace velmor {
namespace {

struct Writer {
  std::string out_buf;
  std::string line_buf;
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
  size_t n = line.size();
  size_t copied = 0;
  size_t i = 0;
  out.reserve(out.size() + n);
  while (i < n) {
    auto c = static_cast<uint8_t>(p[i]);
    bool special = c == kAvatarAttr || c == kAvatarRepeat || c == kPrivTest;
    if (special) {
      size_t seq = sequence_length(line, i);
      if (seq > 0) {
        i += seq;  // kept whole, copied with the stretch
        continue;
      }
    }
    size_t j = i + 1;
    if (special) {
      while (j < n && p[j] == p[i] && sequence_length(line, j) == 0) ++j;
    } else {
      while (j < n && p[j] == p[i]) ++j;
    }
    if (j - i >= 4) {
      out.append(p + copied, i - copied);
      write_run(out, p[i], j - i);
      copied = j;
    }
    i = j;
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

void disp_char(uint8_t c) { writer.line_buf.push_back(static_cast<char>(c)); }

void disp_text(std::string_view text, size_t max) {
  writer.line_buf.append(text.substr(0, max));
}

void disp_fill(uint8_t c, int count) {
  if (count > 0) writer.line_buf.append(static_cast<size_t>(count), static_cast<char>(c));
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

void disp_colour(uint8_t attr) {
  if (attr == writer.cur_attr) return;
  writer.cur_attr = attr;
  writer.line_buf.push_back(static_cast<char>(kAvatarAttr));
  writer.line_buf.push_back(1);
  if (attr == 16) {
    writer.line_buf.push_back(16);
    writer.line_buf.push_back(static_cast<char>(144));
  } else {
    writer.line_buf.push_back(static_cast<char>(attr));
  }
}

void disp_pack_line() {
  pack_line(writer.line_buf, writer.out_buf);
  writer.line_buf.clear();
}

void disp_newline() {
  writer.line_buf.append("\r\n");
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
  // A report can be made again: not synced, which would cost a wait for
  // the disk on each of a run's many reports, and swapped with a spare.
  return file && replace_held_file(*file, path, writer.out_buf.data(), writer.out_buf.size(),
                                   Durability::kSpare);
}

const std::string& disp_output() { return writer.out_buf; }

}  // namespace velmor
