#include "reports/user_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "base/activity_log.h"
#include "base/clock.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "base/screen_progress.h"
#include "config/settings.h"
#include "formats/sqlite_user_base.h"
#include "formats/user_forms.h"
#include "output/report_frame.h"
#include "platform/any_case.h"
#include "platform/coding.h"
#include "platform/console.h"
#include "reports/no_users_report.h"
#include "reports/system_stats.h"
#include "reports/top_report.h"

namespace velmor {
namespace {

constexpr int kProgressEvery = 32;

// Marker followed by the text, cut to the width of a table text.
void put_top_text(char (&field)[kTopTextWidth + 1], char marker, std::string_view text) {
  size_t n = 0;
  if (marker != '\0') field[n++] = marker;
  size_t take = std::min(text.size(), kTopTextWidth - n);
  std::memcpy(field + n, text.data(), take);
  field[n + take] = '\0';
}

template <size_t N>
void get_text(const uint8_t* p, size_t width, char (&field)[N]) {
  static_assert(N > 0);
  std::string_view t = decode_text(p, std::min(width, N - 1));
  std::memcpy(field, t.data(), t.size());
  field[t.size()] = '\0';
}

// What the listing decision looks at, names apart: whether a user is left
// out never depends on them.
void decode_rank_fields(const uint8_t* b, MaxUser& u) {
  namespace off = user_offset;
  u.name[0] = '\0';
  u.alias[0] = '\0';
  u.calls = decode_u16(b + off::calls);
  u.userflags = b[off::userflags];
  u.priv = decode_i16(b + off::priv);
  u.keys = decode_u32(b + off::keys);
}

void decode_names(const uint8_t* b, MaxUser& u) {
  get_text(b + user_offset::name, kNameWidth, u.name);
  get_text(b + user_offset::alias, kAliasWidth, u.alias);
}

// A ratio is its truncated value, held at the largest 32-bit one: the best
// ratio of a user who downloaded millions of kilobytes for one uploaded
// reaches 2^32 thousandths, and cut to its low bits it would rank among the
// best.
uint32_t held_ratio(double value) {
  return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

double per_upload(uint32_t upkb) { return upkb == 0 ? 1.0 : static_cast<double>(upkb); }

}  // namespace

uint32_t worst_ratio(uint32_t tdnkb, uint32_t tupkb) {
  return held_ratio(static_cast<double>(tdnkb) / per_upload(tupkb));
}

uint32_t best_ratio(uint32_t tdnkb, uint32_t tupkb) {
  return held_ratio(static_cast<double>(tdnkb) / per_upload(tupkb) * 1000.0);
}

namespace {

bool beats(TopOrder order, uint32_t value, uint32_t other) {
  return order == TopOrder::kGreatestFirst ? value > other : value < other;
}

uint32_t last_place(const TopTable& table) { return table.places[kTopPlaces - 1].value; }

void insert_entry(TopTable& table, TopOrder order, uint32_t value, const TopEntry& entry) {
  top_insert(table, order, value, entry.shown, entry.real, entry.masked);
}

}  // namespace

void keep_stats_baseline(const UserTotals& totals) {
  Settings& s = settings();
  if (s.basecalls == -1) {
    screen_printf("! First run! Saving current statistics...\n");
    log_line(" Saving current statistics");
    stamp_now(s.statsfrom);
    s.basecalls = static_cast<int32_t>(totals.calls);
    s.basednkb = totals.dnkb;
    s.baseupkb = totals.upkb;
  }
  if (totals.calls < static_cast<uint32_t>(s.basecalls))
    s.basecalls = static_cast<int32_t>(totals.calls);
  if (totals.dnkb < s.basednkb) s.basednkb = totals.dnkb;
  if (totals.upkb < s.baseupkb) s.baseupkb = totals.upkb;
}

Listing ListingMemo::listing(const MaxUser& user) {
  uint64_t inputs = uint64_t{user.keys} | uint64_t{static_cast<uint16_t>(user.priv)} << 32 |
                    uint64_t{user.hidden()} << 48 | uint64_t{user.calls == 1} << 49;
  Slot& slot = slots_[(inputs * 0x9E3779B97F4A7C15u) >> 54];
  if (!slot.used || slot.inputs != inputs) {
    slot.inputs = inputs;
    slot.used = true;
    slot.listing = top_decision(settings(), user_facts(user)).listing;
  }
  return slot.listing;
}

TopTable new_top_table(uint32_t start) {
  TopTable table;
  for (TopEntry& entry : table.places) entry.value = start;
  return table;
}

void top_insert(TopTable& table, TopOrder order, uint32_t value, std::string_view shown,
                std::string_view real, bool masked) {
  auto& places = table.places;
  if (!beats(order, value, last_place(table))) return;
  size_t at = places.size() - 1;
  while (at > 0 && beats(order, value, places[at - 1].value)) {
    places[at] = places[at - 1];
    --at;
  }
  TopEntry& entry = places[at];
  entry.value = value;
  put_top_text(entry.shown, '\0', shown);
  put_top_text(entry.real, '\0', real);
  entry.masked = masked;
}

Listing rank_user(const MaxUser& user, char marker, TopEntry& entry) {
  TopView view = top_decision(settings(), user_facts(user));
  if (view.listing == Listing::kLeftOut) return view.listing;
  put_top_text(entry.shown, marker, view.name);
  put_top_text(entry.real, marker, cut_name(user.name));
  entry.masked = view.listing == Listing::kMasked;
  return view.listing;
}

namespace {

// What a record beats: its figures and the tables it may enter.
struct Beats {
  uint16_t calls = 0;
  uint32_t upkb = 0, dnkb = 0;
  uint32_t best = 0;  // its best ratio, when into_best
  bool into_calls = false, into_upload = false, into_download = false;
  bool into_worst = false, into_best = false;
};

// The rare user who may beat a table: listed or not, and put in each table
// it beats.
void rank_candidate(UserScan& scan, const uint8_t* record, bool first_file, const Beats& b) {
  MaxUser& user = scan.candidate;
  decode_rank_fields(record, user);
  if (scan.listings.listing(user) == Listing::kLeftOut) return;
  decode_names(record, user);
  TopEntry entry;
  rank_user(user, first_file ? ' ' : '+', entry);

  if (b.into_calls) insert_entry(scan.calls, TopOrder::kGreatestFirst, b.calls, entry);
  if (b.into_upload) insert_entry(scan.upload, TopOrder::kGreatestFirst, b.upkb, entry);
  if (b.into_download) insert_entry(scan.download, TopOrder::kGreatestFirst, b.dnkb, entry);
  if (b.into_worst)
    insert_entry(scan.worst, TopOrder::kGreatestFirst, worst_ratio(b.dnkb, b.upkb), entry);
  if (b.into_best) insert_entry(scan.best, TopOrder::kSmallestFirst, b.best, entry);
}

// The totals, and the tests the usual user fails: small enough to sit in
// the record loop, where a call would cost more than the tests.
[[gnu::always_inline]] inline void count_user(UserScan& scan, const uint8_t* record,
                                              bool first_file) {
  Beats b;
  b.calls = decode_u16(record + user_offset::calls);
  b.upkb = decode_u32(record + user_offset::tupkb);
  b.dnkb = decode_u32(record + user_offset::tdnkb);

  UserTotals& t = scan.totals;
  ++(first_file ? t.active : t.inactive);
  t.calls += b.calls;
  t.dnkb += b.dnkb;
  t.upkb += b.upkb;

  // The ratios count an upload of 0 as 1. A ratio is worked out only for a
  // user that may beat its table: the tests below are exact in integers
  // (a 32-bit quotient truncated in double precision is the integer one, and
  // the best ratio's rounding is far below one thousandth).
  uint64_t upload = b.upkb == 0 ? 1 : b.upkb;
  b.into_worst = b.dnkb >= (uint64_t{last_place(scan.worst)} + 1) * upload;
  b.into_best =
      b.dnkb > 0 && uint64_t{b.dnkb} * 1000 < (uint64_t{last_place(scan.best)} + 1) * upload;
  if (b.into_best) {
    b.best = best_ratio(b.dnkb, b.upkb);
    b.into_best = b.best < last_place(scan.best);
  }
  b.into_calls = b.calls > last_place(scan.calls);
  b.into_upload = b.upkb > last_place(scan.upload);
  b.into_download = b.dnkb > last_place(scan.download);
  // The usual user beats no table: its names are never looked at.
  if (b.into_calls || b.into_upload || b.into_download || b.into_worst || b.into_best)
    rank_candidate(scan, record, first_file, b);
}

}  // namespace

void scan_user(UserScan& scan, const uint8_t* record, bool first_file) {
  count_user(scan, record, first_file);
}

namespace {

// A user base tells why it cannot be read; the reason goes on the log line.
void cannot_open(const std::string& path, const std::string& reason) {
  note_error("Error - cannot open user file! [%s]%s%s", path.c_str(), reason.empty() ? "" : ": ",
             reason.c_str());
  if (reason.empty()) {
    log_line("!Error opening user file [%s].", path.c_str());
    return;
  }
  log_new("!Error opening user file [%s].", path.c_str());
  log_more("!  %s", reason.c_str());
}

// A user file of packed or padded records. Padded records are read with
// their own stride, whatever their length byte says (23, which would be the
// packed 460 bytes), and laid out as the classic record.
bool read_record_file(const std::string& path, UserScan& scan, bool first_file) {
  auto file = open_file(path, OpenMode::kRead, Share::kDenyNone);
  if (!file) {
    cannot_open(path, describe_error(errno));
    return false;
  }
  uint8_t head[kMaxUserSize] = {};
  size_t count = file->read(head, sizeof head);
  if (first_file && count == 0) scan.first_file_empty = true;
  bool padded = user_file_form(head, count) == UserForm::kPadded;
  UserRecordReader reader(*file, padded ? kPaddedUserSize : kMaxUserSize);
  const uint8_t* first = reader.read_at(0, count);
  uint64_t length = padded ? kPaddedUserSize : user_record_length(first, count);
  uint8_t classic[kMaxUserSize];
  long index = 1;
  show_scan_begin(path);
  while (const uint8_t* record = reader.read_at(static_cast<uint64_t>(index) * length, count)) {
    if (index % kProgressEvery == 0) show_scan_count(index);
    if (padded) {
      padded_to_classic(record, classic);
      record = classic;
    }
    count_user(scan, record, first_file);
    ++index;
  }
  file->close();
  show_scan_end(index);
  return true;
}

// While the BBS writes, a user base is waited for as long as the waiting
// open waits for a file: `timeout` tries of ten seconds.
int user_base_wait_ms() {
  int64_t ms = int64_t{std::max(settings().timeout, 0)} * 10000;
  return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

// A SQLite user base: its rows in `id` order are the records of a user file,
// so its first row, like a file's first record, is not counted; the progress
// numbers the rows as a file's records.
bool read_user_base(const std::string& path, UserScan& scan, bool first_file) {
  SqliteUserBase base;
  // Opening may wait while the BBS writes: what was shown and logged is out.
  console_flush();
  log_flush();
  if (!base.open(path, user_base_wait_ms())) {
    cannot_open(path, base.error());
    return false;
  }
  MaxUser user;
  if (!base.next(user) && first_file) scan.first_file_empty = true;
  long index = 1;
  show_scan_begin(path);
  while (base.error().empty() && base.next(user)) {
    if (index % kProgressEvery == 0) show_scan_count(index);
    scan_user(scan, user.raw.data(), first_file);
    ++index;
  }
  show_scan_end(index);
  if (!base.error().empty()) {
    cannot_open(path, base.error());
    return false;
  }
  return true;
}

}  // namespace

bool read_user_files(const std::string& user_files, UserScan& scan) {
  bool first_file = true;
  for (std::string path : user_file_list(user_files)) {
    if (auto other = find_in_other_case(path)) {
      log_line("?User file [%s] not found, using [%s].", path.c_str(), other->c_str());
      path = *other;
    }
    bool read = is_sqlite_user_base(path) ? read_user_base(path, scan, first_file)
                                          : read_record_file(path, scan, first_file);
    if (!read) return false;
    first_file = false;
  }
  return true;
}

UsersRead read_users_for_reports(const std::string& user_files) {
  UsersRead read;
  if (user_files.find_first_not_of(';') == std::string::npos) {
    run_error("No user file named for the top lists and the statistics.");
    return read;
  }
  auto scan = std::make_unique<UserScan>();
  if (!read_user_files(user_files, *scan)) return read;
  if (scan->totals.active == 0) {
    // Zeros would replace the top lists and bring the baseline down to
    // nothing; the next good scan would count every user's calls as new.
    if (scan->first_file_empty) {
      run_error("The first user file holds no records; the top and statistics reports and the "
                "statistics baseline stay as they were.");
    } else {
      screen_printf("\xFE No users yet besides the first record: the top and statistics reports "
                    "on file stay as they were.\n");
      log_line("?No users in the first user file besides its first record; the top and "
               "statistics reports on file stay as they were.");
      read.none_yet = true;
    }
    return read;
  }
  read.scan = std::move(scan);
  return read;
}

void write_user_reports(const UserScan& scan, const std::string& report_dir,
                        const Stamp& period_end) {
  screen_printf("\n\xFE Generating files ...\n");
  write_top_report(report_dir, 0, scan.upload);
  write_top_report(report_dir, 1, scan.download);
  write_top_report(report_dir, 2, scan.calls);
  write_top_report(report_dir, 4, scan.worst);
  write_top_report(report_dir, 5, scan.best);
  keep_stats_baseline(scan.totals);
  write_system_stats(report_dir, scan.totals, period_end);
}

void write_no_user_reports(const std::string& report_dir) {
  for (int report : {0, 1, 2, 4, 5, 18}) {
    if (!file_exists(report_path(report_dir, report_table(report).file_name)))
      write_no_users_report(report_dir, report);
  }
}

void scan_user_files(const std::string& user_files, const std::string& report_dir,
                     const Stamp& period_end) {
  UsersRead read = read_users_for_reports(user_files);
  if (read.scan) {
    write_user_reports(*read.scan, report_dir, period_end);
  } else if (read.none_yet) {
    write_no_user_reports(report_dir);
  }
}

}  // namespace velmor
