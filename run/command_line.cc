/*
 * Turns the argument list into a Command and holds the two usage texts. Help, version and classic
 * usage are settled from the first argument, and fewer than four arguments give kError at once.
 * Otherwise the kind stays kRun even when something is wrong: each fault is added to errors or
 * warnings while parsing goes on, so the caller gets all of them together with the values that
 * could be read. The node is settled last, because a wrong /n falls back on the last-user file's
 * name.
 */
#include "run/command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/coding.h"

namespace velmor {

// The defaults named here, log level 5 and 60 tries, repeat the initial values in Switches and
// have to change with them.
const char* const kHelpText =
    "Usage: velmor LETTERS LAST USERS REPORTDIR [SWITCHES]\n"
    "       velmor --help | --version | /?\n"
    "\n"
    "Keeps statistics for a Maximus BBS and writes them as display files.\n"
    "\n"
    "  LETTERS    report letters, in any order and case, or - for none:\n"
    "               R  top user lists and system statistics (reads USERS)\n"
    "               A  last callers       T  today's callers   Y  yesterday's callers\n"
    "               U  system usage graphs, U+ with peak marks\n"
    "               O  usage graphs of each node, O+ with peak marks\n"
    "               N  node usage report  I  information screen\n"
    "               J  the statistics as JSON, vl_stats.json (see docs/vl_stats.schema.json)\n"
    "               S  sort today's callers\n"
    "               C  read the control file velmor.ctl again\n"
    "               L  local node: take the caller in without recording usage\n"
    "  LAST       the node's last-user file (lastus01.bbs), or maint for the nightly run\n"
    "  USERS      the user file, or several separated by ; (quote the list in a shell);\n"
    "             every file after the first holds old users\n"
    "  REPORTDIR  the folder the reports are written to\n"
    "\n"
    "Switches, after the four arguments, with / or - and the value without a blank:\n"
    "  /n#   node of the last caller, 1 to 255 (absent or 0: a single-node system)\n"
    "  /b#   connection speed of the last caller (0: a local log-on)\n"
    "  /f#   the activity log file (the nodes may share one)\n"
    "  /l#   log level, 0 (errors only) to 9 (everything); default 5\n"
    "  /t#   tries of about two seconds to wait for another run; default 60\n"
    "  /x    no console output; errors still go to standard error\n"
    "\n"
    "Exit status: 0 done, 1 nothing could be done, 2 command-line error,\n"
    "3 done, but something failed (said on standard error and in the log).\n"
    "\n"
    "See velmor(1) and velmor.ctl(5).\n";

const char* const kClassicUsageText =
    "\xFE Usage:\n"
    "\xFE VELMOR.EXE <Rep> <Last> <User{;...}> <Misc\\> <Switches>\n"
    "\n"
    "  <Rep>  = R  Top Reports.              L  Local node, (Do not record usage)\n"
    "           U  Usage Reports.            T  Today's Callers.\n"
    "           O  Node Usage Graphs.        Y  Yesterday's Callers.\n"
    "           N  Node Usage Report.        A  Last n Callers.\n"
    "           I  Information.              C  ReRead Configuration.\n"
    "           S  Sort Today's Callers.     +  Peak marks, after U or O.\n"
    "           J  Statistics as JSON.\n"
    "\n"
    "  <Last> = Path & filename of LASTUSxx.BBS file.\n"
    "           OR the word 'maint' for nightly maintenance mode.\n"
    "  <User> = Path & filename of USER.BBS file(s).\n"
    "  <Misc\\>= Path to put generated reports in.\n"
    "\n"
    "\xFE Switches:\n"
    "  /n#    = Node # of last caller.\n"
    "  /b#    = Baud Rate # of last caller.\n"
    "  /f#    = Log file name.\n"
    "  /l#    = Log file level.\n"
    "  /t#    = Times to wait for another task.\n"
    "  /x     = Disable screen output.\n"
    "\n";

namespace {

constexpr char kLetters[] = "clsratyuonij";
// kLetters without c, l and s, which write no report. A new report letter belongs in both lists:
// missing above it is refused as unknown, missing here it does not count in writes_reports.
constexpr char kReportLetters[] = "ratyuonij";

// A whole decimal number, with an optional sign, within [lo, hi].
std::optional<int> whole_number(const std::string& text, long lo, long hi) {
  // strtol converts nothing in an empty text and leaves end on the terminating null, which would
  // pass below as a valid 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // errno catches a value too large for long, and *end catches text left over, as in "12x". The
  // callers' bounds all fit an int, so the cast loses nothing.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

Command of_kind(CommandKind kind) {
  Command c;
  c.kind = kind;
  return c;
}

Command error(const std::string& what) {
  Command c = of_kind(CommandKind::kError);
  c.error = what;
  return c;
}

// Checks the letters; `lowered` keeps the known ones, so that a run refused
// for a letter still knows whether its node is local (L). An empty text
// when they are all known.
std::string check_letters(const std::string& given, std::string& lowered) {
  lowered.clear();
  std::string wrong;
  char before = 0;
  for (char c : given) {
    char low = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The plus stays in the text, so "U+N" becomes "u+n" and has("u+") finds the peak mark. It
    // must directly follow its letter: "u-+" and "u++" are both refused.
    if (low == '+') {
      if (before != 'u' && before != 'o' && wrong.empty())
        wrong = "'+' in report letters '" + given + "' must follow U or O";
    } else if (low != '-' && low != '_' && std::string_view(kLetters).find(low) == std::string::npos) {
      if (wrong.empty()) wrong = std::string("unknown report letter '") + c + "' in '" + given + "'";
      // An unknown letter is dropped without touching `before`, so in "ux+" only the x is named
      // and "u+" is kept. Only the first fault found is reported.
      continue;
    }
    lowered += low;
    before = low;
  }
  return wrong;
}

// The node a last-user file's name gives: "lastus0a.bbs" (any case) is node
// 10, as the BBS names it.
std::optional<int> node_of_last_user_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  // Six characters of "lastus", two digits and four of ".bbs" make 12; the fixed positions below
  // rely on this length.
  if (name.size() != 12) return std::nullopt;
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, 6, "lastus") != 0 || lower.compare(8, 4, ".bbs") != 0) return std::nullopt;
  int node = decode_hex_pair(std::string_view(lower).substr(6, 2));
  // Zero is no node, so "lastus00.bbs" names none.
  if (node < 1) return std::nullopt;
  return node;
}

}  // namespace

bool Command::writes_reports() const {
  return letters.find_first_of(kReportLetters) != std::string::npos;
}

Command parse_command_line(const std::vector<std::string>& args) {
  // Counts the arguments after the program name; the test keeps an empty list from wrapping the
  // unsigned size around.
  size_t positional = args.size() > 0 ? args.size() - 1 : 0;
  if (positional >= 1) {
    const std::string& first = args[1];
    if (first == "--help" || first == "-h") return of_kind(CommandKind::kShowHelp);
    if (first == "--version") return of_kind(CommandKind::kShowVersion);
    // With all four arguments there, a "?" is left to check_letters as an unknown letter, so the
    // run is refused but can still keep its call.
    if (positional < 4 && first.find('?') != std::string::npos)
      return of_kind(CommandKind::kClassicUsage);
  }
  if (positional < 4)
    return error(positional == 0 ? "no arguments"
                                 : "too few arguments (" + std::to_string(positional) + " of 4)");

  // Everything that is wrong is named; what could be read stays, so that
  // a refused run still keeps its call (the last-user file, the node, the
  // speed and letter L).
  Command c = of_kind(CommandKind::kRun);
  std::string bad = check_letters(args[1], c.letters);
  if (!bad.empty()) c.errors.push_back(bad);
  c.last_user = args[2];
  c.user_files = args[3];
  c.report_dir = args[4];
  if (c.last_user.empty()) c.errors.push_back("the last-user file argument is empty");
  if (c.report_dir.empty()) c.errors.push_back("the report folder argument is empty");

  Switches& sw = c.switches;
  bool node_wrong = false;
  for (size_t i = 5; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) {
      c.errors.push_back("unexpected argument '" + arg + "' (switches start with / or -)");
      continue;
    }
    std::string value = arg.substr(2);
    // Writes `out` only when the value is good, so a bad one leaves the default or an earlier
    // switch's value in place. The text returned is empty on success.
    auto number = [&](long lo, long hi, int& out) -> std::string {
      auto v = whole_number(value, lo, hi);
      if (!v)
        return "switch " + arg.substr(0, 2) + " needs a number from " + std::to_string(lo) +
               " to " + std::to_string(hi) + ", not '" + value + "'";
      out = *v;
      return {};
    };
    std::string wrong;
    switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
      case 'n':
        wrong = number(0, 255, sw.node);
        // The last /n decides: after "/n300 /n5" the error stays and refuses the run, but the node
        // is 5 and needs no fallback.
        node_wrong = !wrong.empty();
        break;
      case 'b': {
        // Only describes the call (a batch file's empty $BAUD): never a
        // reason to refuse the run.
        std::string speed = number(0, INT_MAX, sw.baud);
        if (!speed.empty()) {
          // Set explicitly, since an earlier good /b may already have stored a speed.
          sw.baud = 0;
          c.warnings.push_back(speed + "; the speed counts as 0");
        }
        break;
      }
      // The whole int range is taken. Marks are ranked from 0 up, so a level below 0 lets no
      // message through.
      case 'l': wrong = number(INT_MIN, INT_MAX, sw.log_level); break;
      case 't': wrong = number(0, INT_MAX, sw.wait_count); break;
      case 'f':
        if (value.empty()) wrong = "switch " + arg.substr(0, 2) + " needs a file name";
        sw.log_file = value;
        break;
      case 'x':
        if (!value.empty()) wrong = "switch " + arg.substr(0, 2) + " takes no value";
        // Takes effect even when a value was wrongly attached, so the refused run stays off the
        // screen too.
        sw.screen = false;
        break;
      default: wrong = "unknown switch '" + arg + "'"; break;
    }
    if (!wrong.empty()) c.errors.push_back(wrong);
  }
  if (node_wrong) {
    // The call is kept under the node its last-user file's name gives, or
    // not at all.
    auto named = node_of_last_user_name(c.last_user);
    // For example, "/n300" with "lastus0a.bbs" gives node 10. With no node in the name, 0 is only
    // a filler and node_known tells the caller not to keep the call. The run is refused either
    // way, as the bad /n is already in errors.
    sw.node = named.value_or(0);
    c.node_known = named.has_value();
  }
  return c;
}

}  // namespace velmor
