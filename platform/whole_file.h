// Reading a file whole, as the files written whole are compared and taken
// over.
#ifndef VELMOR_PLATFORM_WHOLE_FILE_H_
#define VELMOR_PLATFORM_WHOLE_FILE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// The bytes of the file, up to `most` of them; none when it cannot be
// opened or read (errno says why).
std::optional<std::string> read_whole_file(const std::string& path,
                                           int64_t most = int64_t{1} << 30);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_WHOLE_FILE_H_
