#include "tool/sample_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run/clock.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;

std::string moment(int32_t day, int32_t seconds) {
  uint16_t y = 0;
  uint8_t m = 0, d = 0;
  day_to_date(day, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02d:%02d:%02d", unsigned{y}, unsigned{m},
                unsigned{d}, seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

std::string call_file_name(size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "calls/%04zu.BBS", index + 1);
  return buf;
}

std::string records(const std::vector<MaxUser>& users) {
  std::string bytes(users.size() * kMaxUserSize, '\0');
  for (size_t i = 0; i < users.size(); ++i) {
    encode_max_user(users[i], reinterpret_cast<uint8_t*>(&bytes[i * kMaxUserSize]));
  }
  return bytes;
}

bool write_whole(const fs::path& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

std::string last_user_name(int node) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "LASTUS%02X.BBS", static_cast<unsigned>(node & 0xFF));
  return buf;
}

std::string call_plan_text(const SampleBbs& bbs, const SampleOptions& o) {
  std::string out = "# velmor-sample call plan: seed " + std::to_string(o.seed) + ", " +
                    std::to_string(o.days) + " day(s) of calls on " + std::to_string(o.nodes) +
                    " node(s), " + std::to_string(bbs.calls.size()) + " calls.\n" +
                    "# Each line: the local date and time of an event, then the event:\n"
                    "#   call NODE SPEED FILE   a caller logs off NODE: FILE is now its "
                    "LASTUSxx.BBS\n"
                    "#   maint                  the nightly event\n"
                    "#   report                 a last run for every report\n";
  const int32_t first = day_number(o.year, o.month, o.day);
  int32_t day_seen = first;
  for (size_t i = 0; i < bbs.calls.size(); ++i) {
    const PlannedCall& c = bbs.calls[i];
    for (; day_seen < c.day; ++day_seen) out += moment(day_seen + 1, 5 * 60) + " maint\n";
    out += moment(c.day, c.logoff) + " call " + std::to_string(c.node) + " " +
           std::to_string(c.speed) + " " + call_file_name(i) + "\n";
  }
  for (; day_seen < first + o.days - 1; ++day_seen) out += moment(day_seen + 1, 5 * 60) + " maint\n";
  out += moment(first + (o.days > 0 ? o.days - 1 : 0), 23 * 3600 + 59 * 60 + 30) + " report\n";
  return out;
}

bool write_sample_bbs(const SampleBbs& bbs, const SampleOptions& o, const std::string& dir,
                      const std::vector<std::string>& control_files, std::string& copied_from,
                      std::string& error) {
  std::error_code ec;
  fs::path root(dir);
  fs::create_directories(root / "calls", ec);
  if (ec) {
    error = "cannot make " + (root / "calls").string() + ": " + ec.message();
    return false;
  }
  if (!write_whole(root / "USER.BBS", records(bbs.users), error)) return false;
  if (!write_whole(root / "OLDUSER.BBS", records(bbs.old_users), error)) return false;
  for (size_t i = 0; i < bbs.calls.size(); ++i) {
    if (!write_whole(root / call_file_name(i), records({bbs.calls[i].caller}), error)) return false;
  }
  // Each node's last-user file holds its latest call.
  for (int node = 1; node <= o.nodes; ++node) {
    for (size_t i = bbs.calls.size(); i-- > 0;) {
      if (bbs.calls[i].node != node) continue;
      if (!write_whole(root / last_user_name(node), records({bbs.calls[i].caller}), error)) {
        return false;
      }
      break;
    }
  }
  if (!write_whole(root / "calls.plan", call_plan_text(bbs, o), error)) return false;
  copied_from.clear();
  for (const std::string& ctl : control_files) {
    if (ctl.empty() || !fs::is_regular_file(ctl, ec)) continue;
    fs::copy_file(ctl, root / "velmor.ctl", fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = "cannot copy " + ctl + ": " + ec.message();
      return false;
    }
    copied_from = ctl;
    break;
  }
  return true;
}

}  // namespace velmor
