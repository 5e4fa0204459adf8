// Writes a sample BBS into a folder, its users in the form of the options,
// under the names that form's BBS gives its files (upper case for DOS and
// OS/2, lower case for the Unix builds):
//   USER.BBS, OLDUSER.BBS      packed: 240-byte user records (lenunits 12)
//   user.bbs, olduser.bbs      padded: 468-byte records, length byte 23 at 163
//   user.db, olduser.db        sqlite: the user base, table `users`
//   LASTUSxx.BBS, lastusxx.bbs per node (hex number), the record of its last
//                              call: 240 bytes packed, 468 otherwise
//   calls/NNNN.BBS (.bbs)      the last-user record of every planned call
//   calls/USER.BBS (...)       the file of current users before the first call
//   calls.plan                 the calls in order of log-off (see call_plan_text)
//   velmor.ctl                 a copy of the first control file found, if any,
//                              with "lines" set to the number of nodes
//   .velmor-sample             what it wrote, so that it knows its own files
#ifndef VELMOR_TOOL_SAMPLE_FILES_H_
#define VELMOR_TOOL_SAMPLE_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tool/sample_bbs.h"

namespace velmor {

// The call plan, one event a line, for a script to replay with a faked
// clock. Lines starting with "#" are comments; the others are
//   YYYY-MM-DD HH:MM:SS call NODE SPEED FILE   (FILE is now node's LASTUSxx.BBS)
//   YYYY-MM-DD HH:MM:SS maint                  (the nightly event)
//   YYYY-MM-DD HH:MM:SS report                 (a last run for every report)
// A maint line opens every day after the first; the report line ends the plan.
std::string call_plan_text(const SampleBbs& bbs, const SampleOptions& options);

// Name of a node's last-user file.
std::string last_user_name(int node, SampleForm form);

// Names of the file of current users, of the same before the first call,
// and of the file of old users.
std::string user_file_name(SampleForm form);
std::string first_user_file_name(SampleForm form);
std::string old_user_file_name(SampleForm form);

// A user as the Unix builds of Maximus 3 store it: 468 bytes, every field
// the program reads at its padded place, the length byte 23, the rest zero.
void encode_padded_user(const MaxUser& user, uint8_t* bytes);

// The Maximus 3 privilege that stands for a level: the default class of the
// level, or of the next lower one for a1 and a2, which Maximus 3 lacks.
int64_t max3_priv(int16_t level);

// Where the example control file is looked for, for the program at
// `program_path`: run from its build folder, the source folder; installed,
// beside it (bin/../share/velmor), then where it was to be installed.
std::vector<std::string> example_control_places(const std::string& program_path);

// The control file with its number of nodes set: the value of every line
// that begins with the word "lines" (any case) becomes `nodes`, its comment
// kept; a file without such a line gets one at its end.
std::string control_file_for_nodes(const std::string& ctl, int nodes);

// The file that lists what velmor-sample wrote into a folder.
inline constexpr char kSampleManifest[] = ".velmor-sample";

// Writes the files into `dir` (created when missing). `control_files` are
// the places to copy velmor.ctl from, the first that exists wins. A file
// already there is overwritten only when it holds what this run writes, or
// what an earlier run wrote (by the manifest), or with `force`; otherwise
// nothing is written. Files of an earlier run that this run does not write
// are removed while unchanged. Returns false with the reason in `error`.
bool write_sample_bbs(const SampleBbs& bbs, const SampleOptions& options, const std::string& dir,
                      const std::vector<std::string>& control_files, bool force,
                      std::string& copied_from, std::string& error);

}  // namespace velmor

#endif  // VELMOR_TOOL_SAMPLE_FILES_H_
