// Files named in another case. A BBS moved from DOS keeps upper-case names
// (USER.BBS, LASTUS01.BBS) where its batch files may say lower case, and the
// other way round; on Linux the two are different names.
#ifndef VELMOR_PLATFORM_ANY_CASE_H_
#define VELMOR_PLATFORM_ANY_CASE_H_

#include <optional>
#include <string>

namespace velmor {

// When `path` does not exist but exactly one entry of its folder has the
// same name in another case (ASCII letters), that entry's path; otherwise
// none.
std::optional<std::string> find_in_other_case(const std::string& path);

}  // namespace velmor

#endif  // VELMOR_PLATFORM_ANY_CASE_H_
