// Name, version and credit texts of the program.
#ifndef VELMOR_BASE_VERSION_H_
#define VELMOR_BASE_VERSION_H_

#include <string>
#include <string_view>

namespace velmor {

#define VELMOR_VERSION "1.08a"
inline constexpr char kProgramName[] = "Velmor/2";
inline constexpr char kVersion[] = VELMOR_VERSION;
// Right-aligned in 36 columns on the information screen.
inline constexpr char kCreditLine[] = "Velmor for Linux, free software";

// What --version prints, the same in every program: "velmor-view (Velmor/2)
// 1.08a" and a line end.
inline std::string version_line(std::string_view program) {
  return std::string(program) + " (" + kProgramName + ") " + kVersion + "\n";
}

}  // namespace velmor

#endif  // VELMOR_BASE_VERSION_H_
