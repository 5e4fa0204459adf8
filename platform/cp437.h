// The PC character set of the display files and the console texts.
#ifndef VELMOR_PLATFORM_CP437_H_
#define VELMOR_PLATFORM_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

// UTF-8 text of CP437 bytes (control bytes below 32 are kept as they are).
std::string cp437_to_utf8(std::string_view cp437);
// The same, appended to `out`.
void append_cp437_as_utf8(std::string& out, std::string_view cp437);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_CP437_H_
