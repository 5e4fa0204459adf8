#include "tool/sample_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/clock.h"
#include "formats/user_forms.h"
#include "platform/coding.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;

// Seconds count from midnight of `day`: 300 gives 00:05:00. They must stay below 86400, as there
// is no carry into the next day.
std::string moment(int32_t day, int32_t seconds) {
  uint16_t y = 0;
  uint8_t m = 0, d = 0;
  day_to_date(day, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02d:%02d:%02d", unsigned{y}, unsigned{m},
                unsigned{d}, seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

std::string call_file_name(size_t index, SampleForm form) {
  char buf[32];
  const char* format = form == SampleForm::kPacked ? "calls/%04zu.BBS" : "calls/%04zu.bbs";
  std::snprintf(buf, sizeof buf, format, index + 1);
  return buf;
}

// Records as the form keeps them; the SQLite form's last-user files are
// padded, as the fork is a Unix build of Maximus 3.
std::string records(const std::vector<MaxUser>& users, SampleForm form) {
  size_t size = form == SampleForm::kPacked ? kMaxUserSize : kPaddedUserSize;
  std::string bytes(users.size() * size, '\0');
  for (size_t i = 0; i < users.size(); ++i) {
    auto* at = reinterpret_cast<uint8_t*>(&bytes[i * size]);
    if (form == SampleForm::kPacked) {
      encode_max_user(users[i], at);
    } else {
      encode_padded_user(users[i], at);
    }
  }
  return bytes;
}

// A stand-in for the password hash a real user base keeps.
std::string password_of(const MaxUser& u) {
  uint32_t h = 2166136261u;
  for (const char* c = u.name; *c != '\0'; ++c) h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// The user base of the Maximus fork for Linux, with some of the columns the
// program does not read (password, phone, messages posted).
bool write_user_base(const fs::path& path, const std::vector<MaxUser>& users, std::string& error) {
  std::error_code ec;
  // CREATE TABLE fails if the table is there already, so the old file has to go. A leftover
  // journal goes too, as SQLite could take it for the new file's and roll it back. Neither removal
  // is checked; an old table still there makes the schema step fail.
  fs::remove(path, ec);
  fs::remove(path.string() + "-journal", ec);
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  // Captures by reference, so it sees db and insert as they are at the failure. The message has to
  // be built before the close, which ends the life of db, and the statement is finalized first
  // because sqlite3_close refuses while one is open. Both calls accept null.
  auto failed = [&](const char* what) {
    error = std::string("cannot write ") + path.string() + ": " + what + ": " +
            (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return false;
  };
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return failed("open");
  // The closing BEGIN keeps all inserts in one transaction up to the COMMIT, so that rows are not
  // each synced to disk and a failed insert leaves none behind.
  const char* schema =
      "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT, "
      "alias TEXT, pwd TEXT, phone TEXT, times INTEGER, priv INTEGER, xkeys INTEGER, "
      "bits INTEGER, up INTEGER, down INTEGER, downtoday INTEGER, time INTEGER, "
      "ludate_date INTEGER, ludate_time INTEGER, msgs_posted INTEGER);"
      "BEGIN;";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return failed("schema");
  // Seventeen columns take sixteen parameters: phone is a fixed empty text, so from times on the
  // parameter number is one below the column's place.
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO users VALUES (?1, ?2, ?3, ?4, ?5, '', ?6, ?7, ?8, ?9, "
                         "?10, ?11, ?12, ?13, ?14, ?15, ?16)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    return failed("insert");
  }
  for (size_t i = 0; i < users.size(); ++i) {
    const MaxUser& u = users[i];
    std::string pwd = password_of(u);
    sqlite3_bind_int64(insert, 1, static_cast<int64_t>(i + 1));
    sqlite3_bind_text(insert, 2, u.name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, u.city, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, u.alias, -1, SQLITE_TRANSIENT);
    // SQLITE_TRANSIENT makes SQLite copy the text; pwd lives only for this round of the loop.
    sqlite3_bind_text(insert, 5, pwd.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, u.calls);
    sqlite3_bind_int64(insert, 7, max3_priv(u.priv));
    sqlite3_bind_int64(insert, 8, u.keys);
    sqlite3_bind_int64(insert, 9, u.userflags);
    sqlite3_bind_int64(insert, 10, u.tupkb);
    sqlite3_bind_int64(insert, 11, u.tdnkb);
    sqlite3_bind_int64(insert, 12, u.dnkb);
    sqlite3_bind_int64(insert, 13, u.onfor);
    sqlite3_bind_int64(insert, 14, u.date);
    sqlite3_bind_int64(insert, 15, u.time);
    sqlite3_bind_int64(insert, 16, u.calls / 7);
    if (sqlite3_step(insert) != SQLITE_DONE) return failed("insert");
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return failed("commit");
  sqlite3_finalize(insert);
  if (sqlite3_close(db) != SQLITE_OK) {
    error = "cannot close " + path.string();
    return false;
  }
  return true;
}

bool write_whole(const fs::path& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, since buffered bytes may fail to reach the file only now. A failed
  // open or write also leaves the stream failed, so one test covers all three.
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool read_whole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  // For an empty file this sets the fail bit of `all`, not of `in`, so the result is still true
  // with no bytes.
  all << in.rdbuf();
  bytes = all.str();
  return !in.bad();
}

// Tells a file from an edited copy of it (FNV-1a); not a defence.
uint64_t fingerprint(const std::string& bytes) {
  uint64_t h = 14695981039346656037u;
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return h;
}

// The manifest: a comment line, then "<16 hex digits> <name>" a file.
using Manifest = std::map<std::string, uint64_t>;

// A missing manifest gives an empty map, so an existing file then counts as foreign unless its
// bytes are the same.
Manifest read_manifest(const fs::path& path) {
  Manifest files;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 18 || line[0] == '#' || line[16] != ' ') continue;
    const std::string digits = line.substr(0, 16);
    char* end = nullptr;
    uint64_t hash = std::strtoull(digits.c_str(), &end, 16);
    std::string name = line.substr(17);
    // Only names below the folder: a manifest never leads outside it.
    if (*end == '\0' && name[0] != '/' && name.find("..") == std::string::npos) files[name] = hash;
  }
  return files;
}

std::string manifest_text(const Manifest& files) {
  std::string out =
      "# Files velmor-sample wrote here. It writes over them again only while they are\n"
      "# unchanged; any other file only with --force.\n";
  for (const auto& [name, hash] : files) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx ", static_cast<unsigned long long>(hash));
    out += buf + name + "\n";
  }
  return out;
}

// A file of the run: its bytes, or for a user base its users.
struct Planned {
  std::string name;
  std::string bytes;
  // Set only for a SQLite base, whose bytes exist only once it is written; it points into the
  // caller's SampleBbs, which must outlive the list.
  const std::vector<MaxUser>* base = nullptr;
};

// Whether `p` may be written over what `dir` holds under its name.
bool may_write(const fs::path& dir, const Planned& p, const Manifest& ours) {
  std::error_code ec;
  // Does not follow links, so a link under the name counts as something other than a regular file
  // and is refused below, wherever it leads.
  fs::file_status st = fs::symlink_status(dir / p.name, ec);
  if (!fs::exists(st)) return true;
  std::string bytes;
  if (!fs::is_regular_file(st) || !read_whole(dir / p.name, bytes)) return false;
  // Equal bytes lose nothing when written again, so they pass without the manifest. A user base
  // has no bytes to compare yet, so for it the fingerprint decides.
  if (p.base == nullptr && bytes == p.bytes) return true;
  auto mine = ours.find(p.name);
  return mine != ours.end() && mine->second == fingerprint(bytes);
}

}  // namespace

std::string last_user_name(int node, SampleForm form) {
  char buf[32];
  std::snprintf(buf, sizeof buf, form == SampleForm::kPacked ? "LASTUS%02X.BBS" : "lastus%02x.bbs",
                static_cast<unsigned>(node & 0xFF));
  return buf;
}

std::string user_file_name(SampleForm form) {
  if (form == SampleForm::kSqlite) return "user.db";
  return form == SampleForm::kPacked ? "USER.BBS" : "user.bbs";
}

std::string first_user_file_name(SampleForm form) { return "calls/" + user_file_name(form); }

std::string old_user_file_name(SampleForm form) {
  if (form == SampleForm::kSqlite) return "olduser.db";
  return form == SampleForm::kPacked ? "OLDUSER.BBS" : "olduser.bbs";
}

std::string control_file_for_nodes(const std::string& ctl, int nodes) {
  constexpr const char* kBlanks = " \t";
  constexpr const char* kEnds = " \t\r\n";
  const std::string value = std::to_string(nodes);
  std::string out;
  bool set = false;
  for (size_t pos = 0; pos < ctl.size();) {
    size_t end = ctl.find('\n', pos);
    end = end == std::string::npos ? ctl.size() : end + 1;
    std::string line = ctl.substr(pos, end - pos);
    pos = end;
    size_t word = line.find_first_not_of(kBlanks);
    size_t word_end = word == std::string::npos ? word : line.find_first_of(kEnds, word);
    std::string first = word == std::string::npos ? "" : line.substr(word, word_end - word);
    std::transform(first.begin(), first.end(), first.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    size_t at = first == "lines" ? line.find_first_not_of(kBlanks, word_end) : std::string::npos;
    if (at != std::string::npos && line[at] != '\r' && line[at] != '\n' && line[at] != '%') {
      size_t at_end = line.find_first_of(kEnds, at);
      line.replace(at, (at_end == std::string::npos ? line.size() : at_end) - at, value);
      set = true;
    }
    out += line;
  }
  // Built with append: GCC 12 at -O3 warns (-Wrestrict) on operator+ over
  // a literal and a string.
  if (!set) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out.append("lines ").append(value).append("\n");
  }
  return out;
}

std::vector<std::string> example_control_places(const std::string& program_path) {
  fs::path bin = fs::path(program_path).parent_path();
  std::error_code ec;
  if (fs::equivalent(bin, VELMOR_BUILD_DIR, ec)) return {VELMOR_SOURCE_DIR "/examples/velmor.ctl"};
  // The first place is found from the program's own folder, so a tree moved as a whole still
  // works, unless the data folder is absolute: then operator/ drops what stands before it.
  return {(bin.parent_path() / VELMOR_INSTALL_DATADIR / "velmor" / "velmor.ctl").string(),
          VELMOR_DATA_DIR "/velmor.ctl"};
}

void encode_padded_user(const MaxUser& u, uint8_t* bytes) {
  namespace pad = padded_offset;
  // Only the fields are written below, so zeros have to fill the gaps between them and the ends of
  // short texts; without this, old buffer bytes would reach the file and its fingerprint.
  std::fill(bytes, bytes + kPaddedUserSize, uint8_t{0});
  // Texts fill their whole field when they are that long, as in a record.
  auto put = [](uint8_t* field, size_t width, const char* text) {
    std::copy_n(text, strnlen(text, width), field);
  };
  put(bytes + pad::name, kNameWidth, u.name);
  put(bytes + pad::city, kCityWidth, u.city);
  put(bytes + pad::alias, kAliasWidth, u.alias);
  encode_u16(bytes + pad::calls, u.calls);
  bytes[pad::userflags] = u.userflags;
  encode_i16(bytes + pad::priv, u.priv);
  bytes[pad::lenunits] = kMax3LenUnits;
  encode_u16(bytes + pad::onfor, u.onfor);
  encode_u16(bytes + pad::date, u.date);
  encode_u16(bytes + pad::time, u.time);
  encode_u32(bytes + pad::keys, u.keys);
  encode_u32(bytes + pad::tupkb, u.tupkb);
  encode_u32(bytes + pad::tdnkb, u.tdnkb);
  encode_u32(bytes + pad::dnkb, u.dnkb);
}

int64_t max3_priv(int16_t level) {
  static constexpr int64_t kClasses[] = {0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 90, 100, 65535};
  // Level -2 sits at index 0, so level 1 looks up index 3 and gets 20. Levels outside the table
  // take its nearest end: 20 gives 65535.
  int index = std::clamp(level + 2, 0, static_cast<int>(std::size(kClasses)) - 1);
  return kClasses[index];
}

std::string call_plan_text(const SampleBbs& bbs, const SampleOptions& o) {
  std::string out = "# velmor-sample call plan: seed " + std::to_string(o.seed) + ", " +
                    std::to_string(o.days) + " day(s) of calls on " + std::to_string(o.nodes) +
                    " node(s), " + std::to_string(bbs.calls.size()) + " calls.\n" +
                    "# Each line: the local date and time of an event, then the event:\n"
                    "#   call NODE SPEED FILE   a caller logs off NODE: FILE is now its "
                    "last-user file\n"
                    "#   maint                  the nightly event\n"
                    "#   report                 a last run for every report\n"
                    "# " + first_user_file_name(o.form) + " is the user file before the first "
                    "call.\n";
  const int32_t first = day_number(o.year, o.month, o.day);
  int32_t day_seen = first;
  for (size_t i = 0; i < bbs.calls.size(); ++i) {
    const PlannedCall& c = bbs.calls[i];
    // One nightly event for each midnight passed since the last call, days without calls included:
    // from the first day to a call on the third it writes two. It is dated 00:05, before the
    // earliest slot at 00:10.
    for (; day_seen < c.day; ++day_seen) out += moment(day_seen + 1, 5 * 60) + " maint\n";
    out += moment(c.day, c.logoff) + " call " + std::to_string(c.node) + " " +
           std::to_string(c.speed) + " " + call_file_name(i, o.form) + "\n";
  }
  for (; day_seen < first + o.days - 1; ++day_seen) out += moment(day_seen + 1, 5 * 60) + " maint\n";
  // Later than the log-offs of make_sample_bbs, as day_slots ends calls by 23:55 and less than a
  // minute is added. With no days it falls on the first.
  out += moment(first + (o.days > 0 ? o.days - 1 : 0), 23 * 3600 + 59 * 60 + 30) + " report\n";
  return out;
}

bool write_sample_bbs(const SampleBbs& bbs, const SampleOptions& o, const std::string& dir,
                      const std::vector<std::string>& control_files, bool force,
                      std::string& copied_from, std::string& error) {
  const SampleForm form = o.form;
  std::vector<Planned> files;
  if (form == SampleForm::kSqlite) {
    files.push_back({user_file_name(form), "", &bbs.users});
    files.push_back({first_user_file_name(form), "", &bbs.first_users});
    files.push_back({old_user_file_name(form), "", &bbs.old_users});
  } else {
    files.push_back({user_file_name(form), records(bbs.users, form)});
    files.push_back({first_user_file_name(form), records(bbs.first_users, form)});
    files.push_back({old_user_file_name(form), records(bbs.old_users, form)});
  }
  for (size_t i = 0; i < bbs.calls.size(); ++i) {
    files.push_back({call_file_name(i, form), records({bbs.calls[i].caller}, form)});
  }
  // Each node's last-user file holds its latest call.
  for (int node = 1; node <= o.nodes; ++node) {
    // Calls are in order of log-off, so the first match from the back is the latest. A node
    // without calls gets no file.
    for (size_t i = bbs.calls.size(); i-- > 0;) {
      if (bbs.calls[i].node != node) continue;
      files.push_back({last_user_name(node, form), records({bbs.calls[i].caller}, form)});
      break;
    }
  }
  files.push_back({"calls.plan", call_plan_text(bbs, o)});
  copied_from.clear();
  std::error_code ec;
  for (const std::string& ctl : control_files) {
    // The first regular file wins; if there is none, the run goes on without a control file and
    // copied_from stays empty. One that is there but cannot be read ends the run.
    if (ctl.empty() || !fs::is_regular_file(ctl, ec)) continue;
    std::string bytes;
    if (!read_whole(ctl, bytes)) {
      error = "cannot read " + ctl;
      return false;
    }
    files.push_back({"velmor.ctl", control_file_for_nodes(bytes, o.nodes)});
    copied_from = ctl;
    break;
  }

  fs::path root(dir);
  const Manifest before = read_manifest(root / kSampleManifest);
  std::string foreign;
  int foreign_count = 0;
  // Every entry is judged before the first write, so a refusal leaves the folder as it was.
  for (const Planned& p : files) {
    if (force || may_write(root, p, before)) continue;
    if (++foreign_count <= 3) foreign += (foreign.empty() ? "" : ", ") + p.name;
  }
  if (foreign_count > 0) {
    if (foreign_count > 3) foreign += " and " + std::to_string(foreign_count - 3) + " more";
    error = dir + " holds files velmor-sample did not write, or that were changed since: " +
            foreign + "; nothing was written (--force writes over them)";
    return false;
  }

  fs::create_directories(root / "calls", ec);
  if (ec) {
    error = "cannot make " + (root / "calls").string() + ": " + ec.message();
    return false;
  }
  Manifest after;
  for (const Planned& p : files) {
    std::string written = p.bytes;
    if (p.base != nullptr) {
      if (!write_user_base(root / p.name, *p.base, error)) return false;
      if (!read_whole(root / p.name, written)) {
        error = "cannot read back " + (root / p.name).string();
        return false;
      }
    } else if (!write_whole(root / p.name, p.bytes, error)) {
      return false;
    }
    after[p.name] = fingerprint(written);
  }
  // What an earlier run wrote and this one did not: gone while unchanged.
  for (const auto& [name, hash] : before) {
    std::string bytes;
    // When a run with 50 calls is followed by one with 40, files 0041 to 0050 go here. A file
    // edited since stays, and being absent from the new manifest it counts as foreign from then
    // on.
    if (after.count(name) || !read_whole(root / name, bytes)) continue;
    if (fingerprint(bytes) == hash) fs::remove(root / name, ec);
  }
  return write_whole(root / kSampleManifest, manifest_text(after), error);
}

}  // namespace velmor
