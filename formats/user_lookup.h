// Finding callers in the user files by the name a caller log gives: the
// user's name, or the alias when the BBS names its callers by aliases. The
// files are those of the command line (";"-separated, record files of any
// form or SQLite user bases), read once for all the names asked for.
#ifndef VELMOR_FORMATS_USER_LOOKUP_H_
#define VELMOR_FORMATS_USER_LOOKUP_H_

#include <map>
#include <set>
#include <string>

#include "formats/max_user.h"

namespace velmor {

struct UserLookup {
  std::map<std::string, MaxUser> by_name;  // each name asked for that was found
  std::string error;                       // a file that could not be read, and why
};

// The users whose name, or else whose alias, is one of `names`; the first
// file that holds a name wins, and a name beats an alias. `wait_ms` is how
// long a SQLite user base that the BBS is writing is waited for.
UserLookup find_users(const std::string& user_files, const std::set<std::string>& names,
                      int wait_ms);

}  // namespace velmor

#endif  // VELMOR_FORMATS_USER_LOOKUP_H_
