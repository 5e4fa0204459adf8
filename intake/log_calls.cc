#include "intake/log_calls.h"

#include <algorithm>
#include <cerrno>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "platform/crc32.h"

namespace velmor {
namespace {

constexpr size_t kBlockRecords = 8192;  // 1 MB a read

// One source's records through a block.
class Reader {
 public:
  // Holds a reference into the sources vector, which must not grow or move while a Reader lives.
  Reader(LogSource& source, size_t index) : source_(source), index_(index), pos_(source.from) {}

  // The next record into `call`; false at the end, or on an error (`failed`).
  bool next(LogCall& call) {
    if (at_ == len_) {
      if (pos_ >= source_.end) return false;
      uint64_t want = std::min<uint64_t>(source_.end - pos_, kBlockRecords * kLogRecordSize);
      // Sized once: pos_ only grows, so no later read wants more than the first.
      if (block_.empty()) block_.resize(static_cast<size_t>(want));
      int64_t got = source_.file->read_at(static_cast<int64_t>(pos_), block_.data(),
                                          static_cast<size_t>(want));
      // Less than one record ends this source; only a negative result counts as a failure. errno
      // is saved here because reads of other logs may change it before it is reported.
      if (got < static_cast<int64_t>(kLogRecordSize)) {
        failed = got < 0;
        error = errno;
        return false;
      }
      at_ = 0;
      // A read of two and a half records yields two; pos_ counts decoded records only, so the next
      // read starts at the half one.
      len_ = static_cast<size_t>(got) / kLogRecordSize * kLogRecordSize;
    }
    decode_log_record(block_.data() + at_, call.record);
    at_ += kLogRecordSize;
    pos_ += kLogRecordSize;
    call.source = index_;
    call.end = pos_;
    const LogRecord& r = call.record;
    if (source_.node > 0) {
      call.node = source_.node;
    } else {
      // A BBS of one node may run without a task number.
      call.node = r.task == 0 ? 1 : r.task <= 255 ? r.task : 0;
    }
    call.logon = dos_seconds(r.logon_date, r.logon_time);
    call.logoff = dos_seconds(r.logoff_date, r.logoff_time);
    return true;
  }

  bool failed = false;
  int error = 0;

 private:
  LogSource& source_;
  size_t index_;
  uint64_t pos_;
  std::vector<uint8_t> block_;
  size_t at_ = 0, len_ = 0;
};

}  // namespace

std::vector<LogSource> open_caller_logs(const std::string& setting, int lines,
                                        const std::map<std::string, LogPlace>& places) {
  std::vector<LogSource> out;
  bool per_node = caller_log_per_node(setting);
  int last = per_node ? std::max(lines, 1) : 1;
  for (int node = 1; node <= last; ++node) {
    LogSource source;
    source.name = caller_log_name(setting, node);
    source.node = per_node ? node : 0;
    if (!file_exists(source.name)) {
      if (!per_node)
        log_line("?No caller log [%s] (yet): no calls taken from it.", source.name.c_str());
      continue;
    }
    auto file = open_file(source.name, OpenMode::kRead, Share::kDenyNone);
    if (!file) {
      run_error("Cannot read the caller log [%s]: %s; its calls wait for the next run.",
                source.name.c_str(), describe_error(errno).c_str());
      continue;
    }
    int64_t size = file->size();
    source.end = size > 0 ? static_cast<uint64_t>(size) / kLogRecordSize * kLogRecordSize : 0;
    uint8_t first[kLogRecordSize];
    if (source.end > 0 && file->read_at(0, first, sizeof first) == static_cast<int64_t>(sizeof first))
      source.first_crc = crc32(first, sizeof first);
    source.file = std::make_shared<File>(std::move(*file));
    auto place = places.find(source.name);
    source.met = place != places.end();
    if (source.met) {
      const LogPlace& p = place->second;
      bool shorter = p.position > source.end;
      bool other = p.first_crc != 0 && source.end > 0 && p.first_crc != source.first_crc;
      if (shorter || other) {
        log_line("?Caller log [%s] %s: read again from its start; the calls already taken in "
                 "are known by who called, when, and the caller's number of calls.",
                 source.name.c_str(),
                 shorter ? "is shorter than where it was read to" : "begins with another call");
        source.again = true;
      } else {
        source.from = p.position;
      }
    }
    out.push_back(std::move(source));
  }
  if (per_node && out.empty())
    log_line("?No caller log [%s] of nodes 1 to %d (yet): no calls taken from them.",
             setting.c_str(), last);
  return out;
}

bool read_log_calls(std::vector<LogSource>& sources,
                    const std::function<bool(const LogCall&)>& each) {
  std::vector<Reader> readers;
  readers.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) readers.emplace_back(sources[i], i);
  std::vector<LogCall> heads(sources.size());
  std::vector<bool> has(sources.size());
  for (size_t i = 0; i < readers.size(); ++i) has[i] = readers[i].next(heads[i]);
  for (;;) {
    size_t best = heads.size();
    // The strict comparison lets the earlier source win a tie. A log-off of -1 sorts first, so a
    // damaged record holds up no other log.
    for (size_t i = 0; i < heads.size(); ++i)
      if (has[i] && (best == heads.size() || heads[i].logoff < heads[best].logoff)) best = i;
    if (best == heads.size()) break;
    // A stop asked for by `each` is no read error, so the caller must remember its own reason.
    if (!each(heads[best])) return true;
    has[best] = readers[best].next(heads[best]);
  }
  bool ok = true;
  // Reported only after the merge, so one unreadable log does not keep back the others' records.
  for (size_t i = 0; i < readers.size(); ++i) {
    if (!readers[i].failed) continue;
    run_error("Error reading the caller log [%s]: %s; its calls wait for the next run.",
              sources[i].name.c_str(), describe_error(readers[i].error).c_str());
    ok = false;
  }
  return ok;
}

}  // namespace velmor
