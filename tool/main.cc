// velmor-sample: writes a made-up Maximus BBS (user files, last-user files
// and a plan of calls) for trying the program out.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/version.h"
#include "tool/sample_bbs.h"
#include "tool/sample_files.h"
#include "tool/sample_options.h"

namespace {

// Ranges and defaults here are plain text, so a change to the options must be made here as well.
// The exit statuses at the end are those that main returns.
constexpr char kUsage[] =
    "Usage: velmor-sample [OPTION]... DIR\n"
    "Writes a sample Maximus BBS into DIR: the user files, a last-user file for each\n"
    "node, calls/NNNN.BBS with calls.plan (a plan of calls to replay), velmor.ctl.\n"
    "The calls fill the days before today. Files it did not write are not\n"
    "overwritten.\n"
    "\n"
    "  --seed N        random seed, 0 to 2147483647 (default 1); the same options\n"
    "                  and --start give the same files\n"
    "  --users N       users in the user file before the calls, 1 to 10000 (300)\n"
    "  --old-users N   users in the file of old users, 0 to 10000 (60)\n"
    "  --nodes N       nodes of the BBS, 1 to 32 (4)\n"
    "  --days N        days of calls, 1 to 90 (3)\n"
    "  --start DATE    first day of calls, YYYY-MM-DD (default: DAYS days before\n"
    "                  today); the last day must be before today\n"
    "  --ctl FILE      the control file to copy (default: the example one)\n"
    "  --form FORM     how the BBS stores its users (default packed):\n"
    "                    packed  USER.BBS, OLDUSER.BBS and LASTUSxx.BBS of 240-byte\n"
    "                            records, as Maximus for DOS and OS/2\n"
    "                    padded  user.bbs, olduser.bbs and lastusxx.bbs of 468-byte\n"
    "                            records, as the Unix builds of Maximus 3\n"
    "                    sqlite  user.db and olduser.db, as a later version of the\n"
    "                            Maximus fork for Linux (last-user files as padded)\n"
    "  --force         write over files that it did not write or that were changed\n"
    "  -h, --help      this text\n"
    "  --version       the version\n"
    "\n"
    "Exit status: 0 written, 1 not written (a file in the way, or an error),\n"
    "2 wrong command line.\n";

// The program's own path, for finding the files installed beside it.
std::string program_path(const char* argv0) {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // Without a readable /proc link the name from the command line serves instead; it may be
  // relative or lack a directory.
  if (n <= 0) return argv0;
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

// Parses the command line, settles where the control file comes from, builds the BBS in memory,
// and only then writes it and prints a summary. Errors go to stderr, so stdout holds just the
// summary, the help or the version.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Today is passed in because the default start depends on it: with 3 days of calls the first is
  // three days ago and the last is yesterday.
  velmor::SampleCommand c = velmor::parse_sample_command(args, velmor::day_now());
  switch (c.action) {
    case velmor::SampleCommand::Action::kShowHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case velmor::SampleCommand::Action::kShowVersion:
      std::fputs(velmor::version_line("velmor-sample").c_str(), stdout);
      return 0;
    case velmor::SampleCommand::Action::kError:
      std::fprintf(stderr, "velmor-sample: %s\nTry 'velmor-sample --help'.\n", c.error.c_str());
      return 2;
    // The one action that goes on past the switch; the others have returned, so the code below can
    // count on options meant for writing.
    case velmor::SampleCommand::Action::kWrite:
      break;
  }
  const velmor::SampleOptions& o = c.options;
  // Candidates for the control file: just the one named with --ctl, or else the places where the
  // example may lie, worked out from the program's own path.
  std::vector<std::string> controls;
  if (!c.ctl.empty()) {
    controls.push_back(c.ctl);
  } else {
    controls = velmor::example_control_places(program_path(argv[0]));
  }
  // Only a file the user named must be readable; the default places may all lack one. Checking
  // before the BBS is built means a mistyped name leaves DIR untouched.
  if (!c.ctl.empty() && access(c.ctl.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "velmor-sample: cannot read %s\n", c.ctl.c_str());
    return 1;
  }
  velmor::SampleBbs bbs = velmor::make_sample_bbs(o);
  // Both are filled by the writer: error explains a false result, and copied names the control
  // file used, staying empty if there was none.
  std::string copied, error;
  if (!velmor::write_sample_bbs(bbs, o, c.dir, controls, c.force, copied, error)) {
    std::fprintf(stderr, "velmor-sample: %s\n", error.c_str());
    return 1;
  }
  std::printf("velmor-sample: %zu users, %zu old users, %zu calls on %d node(s) in %s\n",
              bbs.users.size(), bbs.old_users.size(), bbs.calls.size(), o.nodes, c.dir.c_str());
  // The start date is read from the options, so the parser has to fill it in even when --start is
  // not given.
  std::printf("velmor-sample: call plan %s/calls.plan, from %04d-%02d-%02d\n", c.dir.c_str(),
              o.year, o.month, o.day);
  // The names depend on the chosen form. The two user files are joined by a semicolon, as in the
  // program's own list of user files, and node 1 stands as the example for the last-user files.
  std::printf("velmor-sample: user files %s;%s, last-user files %s ..\n",
              velmor::user_file_name(o.form).c_str(), velmor::old_user_file_name(o.form).c_str(),
              velmor::last_user_name(1, o.form).c_str());
  // Having no control file to copy is no failure: the note is printed and the exit status stays 0.
  if (copied.empty()) {
    std::printf("velmor-sample: no velmor.ctl to copy; the program builds its defaults\n");
  } else {
    std::printf("velmor-sample: velmor.ctl copied from %s\n", copied.c_str());
  }
  return 0;
}
