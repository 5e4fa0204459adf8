// The display file writer: builds one report in memory, line by line, with
// AVATAR set-attribute sequences (22, 1, a) written only when the colour
// changes and each finished line packed with AVATAR repeat sequences
// (25, c, n), and writes the whole file in one piece at disp_close.
// One report at a time owns the writer, from disp_open to disp_close.
#ifndef VELMOR_OUTPUT_DISPLAY_WRITER_H_
#define VELMOR_OUTPUT_DISPLAY_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace velmor {

inline constexpr uint8_t kAvatarAttr = 22;    // 22, 1, attribute
inline constexpr uint8_t kAvatarRepeat = 25;  // 25, byte, count
inline constexpr uint8_t kPrivTest = 16;      // 16, test letter, privilege letter
inline constexpr uint8_t kNoAttr = 255;

// Starts a report on the open file, which stays the caller's to close.
// With no file it returns false.
bool disp_open(File* file);
void disp_char(uint8_t c);
void disp_text(std::string_view text, size_t max = 1000);
void disp_fill(uint8_t c, int count);
// Appends at most the first 1000 bytes of the formatted text.
void disp_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends `v` right-aligned in `width` columns, as "%*d" writes it: a wider
// number is not cut.
void disp_number(int64_t v, int width);
void disp_colour(uint8_t attr);
void disp_newline();
void disp_pack_line();
// Packs the pending line and writes the report on the open file from its
// start. Returns false when the write failed.
bool disp_close();
// Packs the pending line and puts the report in place of the file at `path`,
// which the open file holds locked: written whole under a temporary name
// and renamed over it, or, when that cannot be done, on the open file. A
// crash or a full disk then leaves the old report, never part of the new.
// A file that already holds exactly the new report is left as it is.
bool disp_close_replacing(const std::string& path);

// Packs one line: runs of four or more equal bytes become repeat sequences
// of at most 255; AVATAR sequences and privilege codes in the line are kept
// whole and never join a run.
void pack_line(std::string_view line, std::string& out);

// The report packed so far (for tests).
const std::string& disp_output();

}  // namespace velmor

#endif  // VELMOR_OUTPUT_DISPLAY_WRITER_H_
