// Writes a sample BBS into a folder, its users in the form of the options:
//   USER.BBS, OLDUSER.BBS      packed: 240-byte user records (lenunits 12);
//                              padded: 468-byte records, length byte 23 at 163
//   user.db, olduser.db        sqlite: the user base, table `users`
//   LASTUSxx.BBS               per node, the record of its last call: 240
//                              bytes packed, 468 padded (also for sqlite)
//   calls/NNNN.BBS             the last-user record of every planned call
//   calls.plan                 the calls in order of log-off (see call_plan_text)
//   velmor.ctl                 a copy of the first control file found, if any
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
std::string last_user_name(int node);

// Names of the file of current users and of the file of old users.
std::string user_file_name(SampleForm form);
std::string old_user_file_name(SampleForm form);

// A user as the Unix builds of Maximus 3 store it: 468 bytes, every field
// the program reads at its padded place, the length byte 23, the rest zero.
void encode_padded_user(const MaxUser& user, uint8_t* bytes);

// The Maximus 3 privilege that stands for a level: the default class of the
// level, or of the next lower one for a1 and a2, which Maximus 3 lacks.
int64_t max3_priv(int16_t level);

// Writes the files into `dir` (created when missing). `control_files` are
// the places to copy velmor.ctl from, the first that exists wins. Returns
// false with the reason in `error` when a file cannot be written.
bool write_sample_bbs(const SampleBbs& bbs, const SampleOptions& options, const std::string& dir,
                      const std::vector<std::string>& control_files, std::string& copied_from,
                      std::string& error);

}  // namespace velmor

#endif  // VELMOR_TOOL_SAMPLE_FILES_H_
