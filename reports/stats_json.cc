#include "reports/stats_json.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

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
#include "reports/caller_columns.h"
#include "reports/node_report.h"
#include "reports/system_stats.h"
#include "reports/usage_graphs.h"
#include "reports/usage_table.h"

namespace velmor {
namespace {

constexpr int kFormatVersion = 2;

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

// The key of each column kind in a caller entry, or none for the kinds
// whose cells hold nothing (upkb, s, wrote .. drops). The name column also
// gives the flags of its look: the mask's colour and the new user's.
const char* caller_key(int kind) {
  static constexpr const char* kKeys[kColumnKinds + 1] = {
      nullptr, "number", "name",  "city",  "line",  "baud", "baudk", "time",
      "onfor", "calls",  "priv",  "tdnkb", "dnkb",  "tupkb", nullptr, nullptr,
      "baudo", nullptr,  nullptr, nullptr, nullptr, nullptr};
  return kind > 0 && kind <= kColumnKinds ? kKeys[kind] : nullptr;
}

// A cell as the row shows it: cut to the column's width, without the blanks
// at its ends, which the row's padding makes indistinguishable.
std::string_view shown_cell(std::string_view text, int width) {
  text = text.substr(0, static_cast<size_t>(width));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The columns of the callers lists, left to right as calloptions puts them
// (a kind given twice shows twice), each with its heading as the display
// files write it: the sysop's label cut to the column's width. Only those
// whose cells hold something and take room.
void caller_columns(JsonWriter& w) {
  const Settings& s = settings();
  w.key("columns");
  w.begin_array();
  for (const CallerColumn& col : caller_layout(s).columns) {
    const char* key = caller_key(col.kind);
    if (!key || col.width == 0) continue;
    w.begin_object();
    w.key("key");
    w.string(key);
    w.key("label");
    w.cp437(shown_cell(text_of(s.calllabel[col.kind - 1]), col.width));
    w.end_object();
  }
  w.end_array();
}

// A callers list as its report lists it: the same decision for each
// caller, the same numbers, and of each caller only the cells of the
// report's columns as an unprivileged caller sees them. A kind given twice
// in calloptions has one width, so one key; keys go in kind order.
void caller_list(JsonWriter& w, const char* name, const char* path, int report_number) {
  w.key(name);
  auto list = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!list) {
    w.null();
    return;
  }
  const Settings& s = settings();
  std::vector<CallerColumn> columns;
  for (const CallerColumn& col : caller_layout(s).columns) {
    if (!caller_key(col.kind)) continue;
    bool known = false;
    for (const CallerColumn& c : columns) known = known || c.kind == col.kind;
    if (!known) columns.push_back(col);
  }
  std::sort(columns.begin(), columns.end(),
            [](const CallerColumn& a, const CallerColumn& b) { return a.kind < b.kind; });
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
    long number = s.misc(kRenumberCalls) ? listed_number : record_number;
    w.begin_object();
    for (const CallerColumn& col : columns) {
      if (col.kind == column::no) {
        w.member("number", number);
        continue;
      }
      w.key(caller_key(col.kind));
      std::string text = caller_cell_text(s, col, c, view, number);
      w.cp437(shown_cell(text, col.width));
      if (col.kind == column::name) {
        w.member("masked", view.listing == Listing::kMasked);
        // A masked new user is drawn as masked: that he is new is not shown.
        w.member("new_user", view.new_user && view.listing == Listing::kShown);
      }
    }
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
  const std::vector<int> nodes = usage_nodes();
  const auto node_count = static_cast<int64_t>(nodes.size());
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
    usage_row(w, table, 0, int64_t{60} * days * node_count);
    w.key("nodes");
    w.begin_array();
    for (int i : nodes) {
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
  for (const NodeFigures& n : f.nodes) {
    w.begin_object();
    w.member("node", n.node);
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
  caller_columns(w);
  caller_list(w, "last", kLastCallersFile, 20);
  caller_list(w, "today", kTodayFile, 6);
  caller_list(w, "yesterday", kYesterdayFile, 19);
  w.end_object();
  w.key("usage");
  usage(w);
  w.key("nodes");
  node_report(w);
  w.end_object();
}

}  // namespace

void write_stats_json(const std::string& report_dir, const UserScan* users,
                      const Stamp& period_end) {
  auto file = report_open(report_dir, kStatsJsonFile, "Statistics as JSON");
  if (!file) {
    screen_printf("\n");
    return;
  }
  // Written in pieces into the spares and swapped in whole: a JSON of a busy
  // system's callers runs to megabytes, and the moment of the run in it
  // makes every one differ from the last. The script is the same text, made
  // once and handed to both files.
  FileReplacement json(report_open_path(), Durability::kSpare, &*file);
  auto script_file = report_open_also(report_dir, kStatsScriptFile);
  std::optional<FileReplacement> script;
  if (script_file) {
    script.emplace(report_also_path(), Durability::kSpare, &*script_file);
    script->write(kStatsScriptHead, sizeof kStatsScriptHead - 1);
  }
  // Each file goes on while the other fails.
  JsonWriter w([&](std::string_view piece) {
    bool json_taken = json.write(piece.data(), piece.size());
    bool script_taken = script && script->write(piece.data(), piece.size());
    return json_taken || script_taken;
  });
  write_stats_text(w, users, period_end);
  bool handed = w.finish();
  if (script_file) {
    report_end_also(*script_file,
                    handed && script->write(kStatsScriptTail, sizeof kStatsScriptTail - 1) &&
                        script->finish());
  }
  report_end(*file, handed && json.write("\n", 1) && json.finish());
}

}  // namespace velmor
