// velmor-sample: writes a made-up Maximus BBS (user files, last-user files
// and a plan of calls) for trying the program out.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/sample_bbs.h"
#include "tool/sample_files.h"

namespace {

constexpr char kUsage[] =
    "Usage: velmor-sample [OPTION]... DIR\n"
    "Writes a sample Maximus BBS into DIR: USER.BBS, OLDUSER.BBS (or user.db,\n"
    "olduser.db), LASTUSxx.BBS, calls/NNNN.BBS with calls.plan (a plan of calls to\n"
    "replay), velmor.ctl.\n"
    "\n"
    "  --seed N        random seed (default 1); the same options give the same files\n"
    "  --users N       users in USER.BBS before the calls (default 300)\n"
    "  --old-users N   users in OLDUSER.BBS (default 60)\n"
    "  --nodes N       nodes of the BBS (default 4)\n"
    "  --days N        days of calls (default 3)\n"
    "  --start DATE    first day of calls, YYYY-MM-DD (default 2026-12-14)\n"
    "  --ctl FILE      the control file to copy (default: the example one)\n"
    "  --form FORM     how the BBS stores its users (default packed):\n"
    "                    packed  240-byte records, as Maximus for DOS and OS/2\n"
    "                    padded  468-byte records, as the Unix builds of Maximus 3\n"
    "                            (also the last-user files)\n"
    "                    sqlite  user.db and olduser.db, as the Maximus fork for\n"
    "                            Linux (last-user files padded)\n";

bool number(const std::string& text, long lo, long hi, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool date(const std::string& text, velmor::SampleOptions& o) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1981 || y > 2099 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  if (m == 2 && d == 29 && y % 4 != 0) return false;
  o.year = y;
  o.month = m;
  o.day = d;
  return true;
}

bool form(const std::string& text, velmor::SampleForm& out) {
  static const struct {
    const char* name;
    velmor::SampleForm form;
  } kForms[] = {{"packed", velmor::SampleForm::kPacked},
                {"padded", velmor::SampleForm::kPadded},
                {"sqlite", velmor::SampleForm::kSqlite}};
  for (const auto& f : kForms) {
    if (text == f.name) {
      out = f.form;
      return true;
    }
  }
  return false;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "velmor-sample: %s\nTry 'velmor-sample --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  velmor::SampleOptions o;
  std::string dir, ctl;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.rfind("--", 0) != 0) {
      if (!dir.empty()) return usage_error("one folder only");
      dir = a;
      continue;
    }
    if (i + 1 >= argc) return usage_error(a + " needs a value");
    std::string v = argv[++i];
    long n = 0;
    if (a == "--seed" && number(v, 0, 2147483647, n)) o.seed = static_cast<uint64_t>(n);
    else if (a == "--users" && number(v, 1, 10000, n)) o.users = static_cast<int>(n);
    else if (a == "--old-users" && number(v, 0, 10000, n)) o.old_users = static_cast<int>(n);
    else if (a == "--nodes" && number(v, 1, 32, n)) o.nodes = static_cast<int>(n);
    else if (a == "--days" && number(v, 1, 90, n)) o.days = static_cast<int>(n);
    else if (a == "--start" && date(v, o)) {}
    else if (a == "--ctl") ctl = v;
    else if (a == "--form" && form(v, o.form)) {}
    else return usage_error("bad option or value: " + a + " " + v);
  }
  if (dir.empty()) return usage_error("no folder given");

  std::vector<std::string> controls;
  if (!ctl.empty()) {
    controls.push_back(ctl);
  } else {
    controls = {VELMOR_SOURCE_DIR "/examples/velmor.ctl", VELMOR_DATA_DIR "/velmor.ctl"};
  }
  velmor::SampleBbs bbs = velmor::make_sample_bbs(o);
  std::string copied, error;
  if (!velmor::write_sample_bbs(bbs, o, dir, controls, copied, error)) {
    std::fprintf(stderr, "velmor-sample: %s\n", error.c_str());
    return 1;
  }
  if (!ctl.empty() && copied.empty()) {
    std::fprintf(stderr, "velmor-sample: cannot read %s\n", ctl.c_str());
    return 1;
  }
  std::printf("velmor-sample: %zu users, %zu old users, %zu calls on %d node(s) in %s\n",
              bbs.users.size(), bbs.old_users.size(), bbs.calls.size(), o.nodes, dir.c_str());
  std::printf("velmor-sample: call plan %s/calls.plan\n", dir.c_str());
  if (o.form != velmor::SampleForm::kPacked) {
    std::printf("velmor-sample: user files %s;%s\n", velmor::user_file_name(o.form).c_str(),
                velmor::old_user_file_name(o.form).c_str());
  }
  if (copied.empty()) {
    std::printf("velmor-sample: no velmor.ctl to copy; the program builds its defaults\n");
  } else {
    std::printf("velmor-sample: velmor.ctl copied from %s\n", copied.c_str());
  }
  return 0;
}
