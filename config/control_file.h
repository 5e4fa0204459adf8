// The control file "velmor.ctl": a token language of keywords, colours,
// texts, numbers and privilege rules, read into the settings. Only the fields
// the file names are written; every other field keeps its value.
//
// Tokens are runs of bytes between blanks, tabs, CRs and LFs (at most 256
// bytes), with every '_' turned into a blank; a '%' where a token would
// begin starts a comment that runs to the end of its line. Keywords and
// colour words are looked up without regard to case.
#ifndef VELMOR_CONFIG_CONTROL_FILE_H_
#define VELMOR_CONFIG_CONTROL_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace velmor {

inline constexpr char kControlFileName[] = "velmor.ctl";

// Number of words in the keyword table.
inline constexpr int kKeywordCount = 159;

// Number of a lowered word in the keyword table, -1 when it is not there.
int keyword_number(std::string_view lowered);
// The word of a keyword number; empty for a number outside the table.
std::string_view keyword_name(int number);

struct ControlFileRead {
  bool opened = false;
  // Every error, in the order found: "velmor.ctl line 38: unknown word [bbsnme]".
  std::vector<std::string> errors;
};

// The errors joined by "; ", for a one-line summary.
std::string errors_text(const ControlFileRead& read);

// Reads the named control file (and one level of "#include") into `s`.
// Errors go to standard error (with or without screen output) and to the
// log, with the line number of the offending token. After an error the
// reading goes on at the next line that begins with a statement, so that
// one run names every mistake; `s` is then of no use, and the caller keeps
// what it had. A file that cannot be opened is only logged.
ControlFileRead read_control_file(const std::string& name, Settings& s);

}  // namespace velmor

#endif  // VELMOR_CONFIG_CONTROL_FILE_H_
