// Reading the BBS's caller logs (formats/caller_log.h) that the setting
// `callerlog` names: one for all nodes, or with a '*' one per node (nodes 1
// to `lines`). Each log is read from where the store says it was taken in
// to its last whole record; a record cut short at the end waits. A log
// shorter than that place, or whose first record is no longer the one it
// had, was emptied or begun anew: it is read from its start again. A log
// never met before is read whole.
#ifndef VELMOR_INTAKE_LOG_CALLS_H_
#define VELMOR_INTAKE_LOG_CALLS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/caller_log.h"
#include "platform/file.h"
#include "store/call_rows.h"
#include "store/store_state.h"

namespace velmor {

// One log as this run reads it.
struct LogSource {
  std::string name;
  int node = 0;          // a log per node: its node; 0: the records' task says
  bool met = false;      // the store has a place for it
  bool again = false;    // read from the start again (emptied or begun anew)
  uint64_t from = 0;     // where this run reads from
  uint64_t end = 0;      // after its last whole record
  uint32_t first_crc = 0;
  std::shared_ptr<File> file;
};

// A record as read.
struct LogCall {
  LogRecord record;
  int node = 1;            // 0 when the record names no node (damaged)
  size_t source = 0;       // index in the sources
  uint64_t end = 0;        // the source's place after the record
  int64_t logoff = -1;     // the log-off moment in seconds (dos_seconds), -1: none
  int64_t logon = -1;
};

// The logs of the setting, opened, each with the place it is read from.
// A log that is missing is said in the log (a '?' line) unless it is one
// of a per-node set; one that cannot be read is reported as an error.
std::vector<LogSource> open_caller_logs(const std::string& setting, int lines,
                                        const std::map<std::string, LogPlace>& places);

// Every whole record from each source's `from` to its `end`, the logs of a
// per-node set merged by log-off moment; false from `each` stops. Reported
// (false) when a log cannot be read.
bool read_log_calls(std::vector<LogSource>& sources,
                    const std::function<bool(const LogCall&)>& each);

// The call as a log record names it.
inline CallId log_call_id(const LogRecord& r) {
  return CallId{r.name, r.calls, r.logon_date, r.logon_time};
}

}  // namespace velmor

#endif  // VELMOR_INTAKE_LOG_CALLS_H_
