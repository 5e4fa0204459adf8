/*
 * Turns the command line into a SampleCommand and stops at the first error. One pass from left to
 * right splits each argument into a name and perhaps a value; takes() tells whether the name is
 * known and supplies the wording for messages, and a parser for the kind of value checks it. The
 * start date is compared or filled in only after the pass, because it depends on --days, which may
 * come after --start.
 */
#include "tool/sample_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/clock.h"

namespace velmor {
namespace {

struct NumberOption {
  const char* name;
  long lo, hi;
};

// Both bounds are allowed values, and the highest fits a 32-bit long and int, so the casts in
// parse_sample_command() lose nothing. A new entry also needs its own assignment there, or its
// value is checked and then dropped.
constexpr NumberOption kNumbers[] = {
    {"--seed", 0, 2147483647}, {"--users", 1, 10000}, {"--old-users", 0, 10000},
    {"--nodes", 1, 32},        {"--days", 1, 90},
};
// The leap year test in parse_date() relies on these two years, and the text in takes() repeats
// them.
constexpr int kFirstYear = 1981;
constexpr int kLastYear = 2099;

// Null means that the option does not take a number; parse_sample_command() goes on to the other
// kinds then.
const NumberOption* number_option(const std::string& name) {
  for (const NumberOption& n : kNumbers) {
    if (name == n.name) return &n;
  }
  return nullptr;
}

std::string limits(const NumberOption& n) {
  return "a number from " + std::to_string(n.lo) + " to " + std::to_string(n.hi);
}

bool whole_number(const std::string& text, long lo, long hi, long& out) {
  // strtol would accept leading spaces and a sign, so the first character must be a digit: "-1"
  // fails here.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // For "4x" `end` stops at the x, which rejects the text though 4 itself is in range.
  if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool parse_date(const std::string& text, int& year, int& month, int& day) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The length forces leading zeros: "2026-1-5" has 8 characters. "2026-1-5xx" has 10, but there
  // %c matches an x and the count becomes 4.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    return false;
  }
  // February has 29 here; the check after the ranges takes that day away in common years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < kFirstYear || y > kLastYear || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) {
    return false;
  }
  // Dividing by 4 is enough from 1981 to 2099: 2000 was a leap year, and 1900 and 2100 lie
  // outside.
  if (m == 2 && d == 29 && y % 4 != 0) return false;
  year = y;
  month = m;
  day = d;
  return true;
}

std::string show_date(int32_t day) {
  uint16_t y = 0;
  uint8_t m = 0, d = 0;
  day_to_date(day, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{y}, unsigned{m}, unsigned{d});
  return buf;
}

bool parse_form(const std::string& text, SampleForm& out) {
  static const struct {
    const char* name;
    SampleForm form;
  } kForms[] = {{"packed", SampleForm::kPacked},
                {"padded", SampleForm::kPadded},
                {"sqlite", SampleForm::kSqlite}};
  for (const auto& f : kForms) {
    if (text == f.name) {
      out = f.form;
      return true;
    }
  }
  return false;
}

// What an option with a value takes, for its messages; empty for an
// unknown option.
std::string takes(const std::string& name) {
  if (const NumberOption* n = number_option(name)) return limits(*n);
  if (name == "--start") return "a date, YYYY-MM-DD, from 1981-01-01 to 2099-12-31";
  if (name == "--ctl") return "a file name";
  if (name == "--form") return "packed, padded or sqlite";
  return "";
}

}  // namespace

SampleCommand parse_sample_command(const std::vector<std::string>& args, int32_t today) {
  SampleCommand c;
  // Returns a copy of `c` with whatever was read so far, so a caller must look at `action` before
  // it uses the options.
  auto fail = [&c](const std::string& message) {
    c.action = SampleCommand::Action::kError;
    c.error = message;
    return c;
  };
  bool start_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" counts as a folder name, not as an option.
    if (a.size() < 2 || a[0] != '-') {
      if (!c.dir.empty()) return fail("one folder only, not both " + c.dir + " and " + a);
      c.dir = a;
      continue;
    }
    size_t eq = a.find('=');
    std::string name = a.substr(0, eq);
    if (name == "--help" || name == "-h" || name == "--version" || name == "--force") {
      if (eq != std::string::npos) return fail(name + " takes no value");
      if (name == "--force") {
        c.force = true;
        continue;
      }
      c.action = name == "--version" ? SampleCommand::Action::kShowVersion
                                     : SampleCommand::Action::kShowHelp;
      // Returns before the check for a folder. Later arguments are not read, but an error in an
      // earlier one wins.
      return c;
    }
    const std::string what = takes(name);
    if (what.empty()) return fail("unknown option " + name);
    std::string value;
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, so "--seed -1" is reported as a bad number
      // and not as an unknown option.
      value = args[++i];
    } else {
      return fail(name + " needs " + what);
    }
    const std::string bad = name + " " + value + ": not " + what;
    long n = 0;
    if (const NumberOption* option = number_option(name)) {
      if (!whole_number(value, option->lo, option->hi, n)) return fail(bad);
      SampleOptions& o = c.options;
      if (name == "--seed") o.seed = static_cast<uint64_t>(n);
      if (name == "--users") o.users = static_cast<int>(n);
      if (name == "--old-users") o.old_users = static_cast<int>(n);
      if (name == "--nodes") o.nodes = static_cast<int>(n);
      if (name == "--days") o.days = static_cast<int>(n);
    } else if (name == "--start") {
      if (!parse_date(value, c.options.year, c.options.month, c.options.day)) return fail(bad);
      start_given = true;
    } else if (name == "--form") {
      if (!parse_form(value, c.options.form)) return fail(bad);
    } else {
      c.ctl = value;
    }
  }
  if (c.dir.empty()) return fail("no folder given");

  // The calls fill whole days, the last of which ends before today.
  SampleOptions& o = c.options;
  // With today 2026-12-16 and 3 days this is 2026-12-13: calls on the 13th, 14th and 15th.
  const int32_t latest_start = today - o.days;
  if (!start_given) {
    uint16_t y = 0;
    uint8_t m = 0, d = 0;
    day_to_date(latest_start, y, m, d);
    o.year = y;
    o.month = m;
    o.day = d;
  } else if (day_number(o.year, o.month, o.day) > latest_start) {
    return fail("--start " + show_date(day_number(o.year, o.month, o.day)) + ": " +
                std::to_string(o.days) + " day(s) of calls would run past the clock (today is " +
                show_date(today) + "); the latest start is " + show_date(latest_start));
  }
  return c;
}

}  // namespace velmor
