/*
 * Looks a missing path up again in its own folder, comparing only the last component without
 * regard to case.
 */
#include "platform/any_case.h"

#include <cctype>

#include "platform/file.h"

namespace velmor {
namespace {

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast keeps a byte above 127 from reaching tolower as a negative number, for which the
    // result is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> find_in_other_case(const std::string& path) {
  if (path.empty() || file_exists(path)) return std::nullopt;
  size_t slash = path.rfind('/');
  // The prefix keeps its slash: "a/b.bbs" splits into "a/" and "b.bbs", while a bare name has an
  // empty prefix.
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  auto entries = folder_entries(prefix.empty() ? "." : prefix);
  if (!entries) return std::nullopt;
  std::optional<std::string> found;
  for (const std::string& entry : *entries) {
    if (!equal_ignoring_case(name, entry)) continue;
    if (found) return std::nullopt;  // two candidates: neither is meant
    found = prefix + entry;
  }
  return found;
}

}  // namespace velmor
