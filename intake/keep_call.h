// Keeping the node's call: the first thing a run does with a last-user
// file, before anything that may refuse the run (the command line, the
// report folder, the control file, the run lock). The BBS writes over that
// file at the node's next log-off; once the call is in the store
// (store/kept_calls.h), committed and flushed, no refusal and no crash can
// lose it, and the first run that can takes it in (take_in.h). Needs
// neither the settings nor the run lock: the store has locks of its own.
#ifndef VELMOR_INTAKE_KEEP_CALL_H_
#define VELMOR_INTAKE_KEEP_CALL_H_

#include <string>

#include "store/kept_calls.h"

namespace velmor {

enum class Keep {
  kNoCall,        // "maint": no call to keep
  kMissing,       // no last-user file (reported when the run takes calls in)
  kCutShort,      // not a whole record: nobody is kept (reported)
  kAlreadyTaken,  // the store has the call taken in already
  kAlreadyKept,   // the store holds the call already, not yet taken in
  kKept,          // kept now
  kNotKept,       // the store could not keep it (reported); `call` holds it
};

struct KeptLast {
  Keep outcome = Keep::kNoCall;
  std::string path;  // the last-user file read, in the case it was found in
  KeptCall call;     // the call, when a whole record was read
};

// Whether `path` is the word "maint", in any case.
bool is_maint_word(const std::string& path);

// Reads the node's last-user file (classic or padded) and keeps its call
// unless the store holds it already. `baud` and `local` (letter L) go with
// the call.
KeptLast keep_last_caller(const std::string& path, int node, int baud, bool local);

}  // namespace velmor

#endif  // VELMOR_INTAKE_KEEP_CALL_H_
