#include "reports/stats_json.h"

#include <cmath>
#include <map>
#include <optional>

#include "base/screen.h"
#include "base/version.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/caller_list.h"
#include "formats/max_user.h"
#include "output/json_writer.h"
#include "output/report_frame.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/record_reader.h"
#include "reports/node_report.h"
#include "reports/system_stats.h"
#include "reports/usage_graphs.h"
#include "reports/usage_table.h"

namespace velmor {
namespace {

constexpr int kFormatVersion = 1;

// Keys are written in the order of docs/vl_stats.schema.json.

void quantity(JsonWriter& w, const char* name, const StatsQuantity& q) {
  w.key(name);
  w.begin_object();
  w.member("total", q.total);
  w.key("per_day");
  w.fixed(q.per_day, 1);
  w.key("per_week");
  w.fixed(q.per_week, 1);
  w.key("per_month");
  w.fixed(q.per_month, 1);
  w.end_object();
}

void statistics(JsonWriter& w, const UserScan& users, const Stamp& period_end) {
  const Settings& s = settings();
  StatsFigures f = stats_figures(users.totals, period_end);
  w.begin_object();
  w.key("from");
  w.string(iso_moment(s.statsfrom));
  w.key("days");
  w.number(f.days);
  quantity(w, "calls", f.calls);
  quantity(w, "downloads_kb", f.dnkb);
  quantity(w, "uploads_kb", f.upkb);
  quantity(w, "new_users", f.newusers);
  w.key("users");
  w.begin_object();
  w.member("total", int64_t{f.active} + f.inactive);
  w.member("active", f.active);
  w.member("inactive", f.inactive);
  w.end_object();
  w.end_object();
}

// The places a user holds; the marker in front of a shown text tells an
// old user (+) from a current one.
void top_list(JsonWriter& w, const char* name, const TopTable& table, bool thousandths) {
  w.key(name);
  w.begin_array();
  int place = 0;
  for (const TopEntry& e : table.places) {
    ++place;
    std::string_view shown(e.shown);
    if (shown.empty()) continue;
    w.begin_object();
    w.member("place", place);
    w.key("name");
    w.cp437(shown.substr(1));
    w.member("masked", e.masked);
    w.member("old_user", shown[0] == '+');
    w.key("value");
    w.fixed(e.value, thousandths ? 3 : 0);
    w.end_object();
  }
  w.end_array();
}

void top(JsonWriter& w, const UserScan& users) {
  w.begin_object();
  top_list(w, "uploads_kb", users.upload, false);
  top_list(w, "downloads_kb", users.download, false);
  top_list(w, "calls", users.calls, false);
  top_list(w, "worst_ratio", users.worst, false);
  top_list(w, "best_ratio", users.best, true);
  w.end_object();
}

// Log-on moments with their offsets from UTC: asking the time zone costs
// microseconds, and a list's calls share a few days and hours.
class Moments {
 public:
  // The moment of a caller record's date and time words; none when they
  // are no date.
  std::optional<std::string> of(const CallerRecord& c) {
    int year = 1980 + (c.date >> 9);
    int month = (c.date >> 5) & 0xF;
    int day = c.mday();
    int second = (c.time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > 31 || c.hour() > 23 || c.minute() > 59 ||
        second > 59)
      return std::nullopt;
    uint32_t hour_key = (uint32_t{c.date} << 5) | static_cast<uint32_t>(c.hour());
    auto known = offsets_.find(hour_key);
    if (known == offsets_.end()) {
      known = offsets_.emplace(hour_key, utc_offset(year, month, day, c.hour(), 0, 0)).first;
    }
    if (!known->second) return std::nullopt;
    return iso_moment(year, month, day, c.hour(), c.minute(), second, *known->second);
  }

 private:
  std::map<uint32_t, std::optional<long>> offsets_;
};

// A callers list as its report lists it: the same decision for each
// caller, the same numbers; only what an unprivileged caller sees.
void caller_list(JsonWriter& w, const char* name, const char* path, int report_number,
                 Moments& moments) {
  w.key(name);
  auto list = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!list) {
    w.null();
    return;
  }
  const Settings& s = settings();
  w.begin_object();
  w.key("title");
  w.cp437(report_table(report_number).title);
  w.key("callers");
  w.begin_array();
  long record_number = 0;
  long listed_number = 0;
  RecordReader records(*list, kCallerRecordSize);
  while (const uint8_t* bytes = records.next()) {
    ++record_number;
    CallerRecord c;
    decode_max_user(bytes, c);
    CallerView view = callers_decision(s, user_facts(c));
    if (view.listing == Listing::kLeftOut) continue;
    ++listed_number;
    w.begin_object();
    w.member("number", s.misc(kRenumberCalls) ? listed_number : record_number);
    w.key("name");
    w.cp437(view.name);
    w.member("masked", view.listing == Listing::kMasked);
    w.member("new_user", view.new_user);
    w.key("city");
    w.cp437(view.city);
    w.member("node", c.line);
    w.member("speed", c.baud);
    w.key("logon");
    if (auto moment = moments.of(c)) {
      w.string(*moment);
    } else {
      w.null();
    }
    w.member("minutes", c.onfor);
    w.member("calls", c.calls);
    w.member("downloaded_kb", c.dnkb);
    w.member("total_downloaded_kb", c.tdnkb);
    w.member("total_uploaded_kb", c.tupkb);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// One row of the usage table; `full` is the minutes that would fill every
// hour of the period (60 a day, for an average node).
void usage_row(JsonWriter& w, const UsageTable& table, size_t row, int64_t full) {
  w.begin_object();
  w.key("minutes");
  w.begin_array();
  for (int32_t m : table.sums[row]) w.integer(m);
  w.end_array();
  w.key("percent");
  w.begin_array();
  for (int32_t m : table.sums[row]) {
    // Tenths of a percent, rounded; a damaged file's negative minutes, none.
    int64_t tenths = full > 0 && m > 0 ? (int64_t{m} * 1000 + full / 2) / full : 0;
    w.fixed(static_cast<uint64_t>(tenths), 1);
  }
  w.end_array();
  w.key("busiest_day_minutes");
  w.begin_array();
  for (int32_t m : table.busiest[row]) w.integer(m);
  w.end_array();
  w.key("peak_hour");
  std::optional<int> peak_hour;
  for (size_t h = 0; h < 24; ++h) {
    int32_t m = table.sums[row][h];
    if (m > 0 && (!peak_hour || m > table.sums[row][static_cast<size_t>(*peak_hour)]))
      peak_hour = static_cast<int>(h);
  }
  if (peak_hour) {
    w.integer(*peak_hour);
  } else {
    w.null();
  }
  w.end_object();
}

void usage(JsonWriter& w) {
  const Settings& s = settings();
  const int nodes = usage_node_count();
  w.begin_array();
  for (int p = 1; p <= 3; ++p) {
    int asked = period_days(s, p);
    if (asked <= 0) continue;
    int days = gather_usage(asked);
    const UsageTable& table = usage_table();
    w.begin_object();
    w.member("period", p);
    w.key("title");
    w.cp437(period_title(s, p));
    w.member("days", days);
    w.key("system");
    usage_row(w, table, 0, int64_t{60} * days * nodes);
    w.key("nodes");
    w.begin_array();
    for (int i = 1; i <= nodes; ++i) {
      w.begin_object();
      w.member("node", i);
      w.key("usage");
      usage_row(w, table, static_cast<size_t>(i), int64_t{60} * days);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

void node_figures(JsonWriter& w, const NodeFigures& n) {
  w.member("average_percent", n.average_percent);
  w.member("peak_percent", n.peak_percent);
}

void node_report(JsonWriter& w) {
  NodeReportFigures f = node_report_figures();
  w.begin_object();
  w.member("days", f.days);
  w.key("nodes");
  w.begin_array();
  int node = 0;
  for (const NodeFigures& n : f.nodes) {
    w.begin_object();
    w.member("node", ++node);
    node_figures(w, n);
    w.end_object();
  }
  w.end_array();
  w.key("system");
  w.begin_object();
  node_figures(w, f.system);
  w.end_object();
  w.end_object();
}

void write_stats_text(JsonWriter& w, const UserScan* users, const Stamp& period_end) {
  const Settings& s = settings();
  w.begin_object();
  w.key("format");
  w.string("velmor-stats");
  w.member("version", kFormatVersion);
  w.key("generator");
  w.begin_object();
  w.key("name");
  w.string("Velmor");
  w.key("version");
  w.string(kVersion);
  w.end_object();
  w.key("bbs");
  w.cp437(text_of(s.bbsname));
  w.key("generated");
  w.string(iso_now());
  w.key("statistics");
  if (users) {
    statistics(w, *users, period_end);
  } else {
    w.null();
  }
  w.key("top");
  if (users) {
    top(w, *users);
  } else {
    w.null();
  }
  w.key("callers");
  w.begin_object();
  Moments moments;
  caller_list(w, "last", kLastCallersFile, 20, moments);
  caller_list(w, "today", kTodayFile, 6, moments);
  caller_list(w, "yesterday", kYesterdayFile, 19, moments);
  w.end_object();
  w.key("usage");
  usage(w);
  w.key("nodes");
  node_report(w);
  w.end_object();
}

}  // namespace

std::string stats_json(const UserScan* users, const Stamp& period_end) {
  JsonWriter w;
  write_stats_text(w, users, period_end);
  return w.take() + "\n";
}

void write_stats_json(const std::string& report_dir, const UserScan* users,
                      const Stamp& period_end) {
  auto file = report_open(report_dir, kStatsJsonFile, "Statistics as JSON");
  if (!file) {
    screen_printf("\n");
    return;
  }
  // Written in pieces into the spare and swapped in whole: a JSON of a busy
  // system's callers runs to megabytes, and the moment of the run in it
  // makes every one differ from the last.
  FileReplacement out(report_open_path(), Durability::kSpare, &*file);
  JsonWriter w([&out](std::string_view piece) { return out.write(piece.data(), piece.size()); });
  write_stats_text(w, users, period_end);
  bool written = w.finish() && out.write("\n", 1) && out.finish();
  report_end(*file, written);
}

}  // namespace velmor
