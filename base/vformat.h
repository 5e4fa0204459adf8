// printf-style formatting into a string, of any length.
#ifndef VELMOR_BASE_VFORMAT_H_
#define VELMOR_BASE_VFORMAT_H_

#include <cstdarg>
#include <string>

namespace velmor {

std::string vformat(const char* format, va_list args);

}  // namespace velmor

#endif  // VELMOR_BASE_VFORMAT_H_
