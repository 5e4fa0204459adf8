#include "config/control_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/screen.h"
#include "platform/file.h"

namespace velmor {
namespace {

// The keyword table. A word's position is its number, which the trace shows
// and the statements are told apart by.
constexpr std::array<std::string_view, kKeywordCount> kKeywords = {
    // 0-27: colours of the callers reports (0-20 also carry a column label)
    "callno", "callname", "callcity", "callline", "callbaud", "callbaudk", "calltime",
    "callonfor", "callcalls", "callprivil", "calltotaldnkb", "calldnkb", "calltotalupkb",
    "callupkb", "callspace", "callbaudo", "callwrote", "callnodls", "callnouls", "callleechs",
    "calldrops", "callbbs", "calltitle", "callsubtitle", "callborder", "callshadow",
    "calltotals", "callnewuser",
    // 28-36: colours of the top reports
    "repbbs", "reptitle", "repsubtitle", "repno", "repname", "repdata", "repdots",
    "repborder", "repshadow",
    // 37-47: colours of the usage reports
    "usagebbs", "usagetitle", "usagesubtitle", "usageborder", "usageshadow", "usageaxis",
    "usageevenbars", "usageoddbars", "usageavgind", "usagelabsides", "usagelabbottom",
    // 48-55: shared and name-display colours
    "pressenter", "resetcolour", "callhiddenname", "callhiddencity", "rephiddenname",
    "callrealname", "reprealname", "repfromdate",
    // 56-71: colour words, values 0-15
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "lgrey", "grey", "lblue",
    "lgreen", "lcyan", "lred", "lmagenta", "yellow", "white",
    // 72-74
    "on", "blink", "calloptions",
    // 75-88: privilege words, level = number - 77
    "twit", "a1", "disgrace", "limited", "normal", "worthy", "privil", "favored", "extra",
    "clerk", "asstsysop", "a2", "sysop", "hidden",
    // 89-135: settings
    "bbsname", "cityhide", "citymask", "namemask", "callusenamemask", "callusehiddennames",
    "callcentreprompt", "callusealias", "calllistnewusers", "callnomore", "callprivilnewb",
    "callmasknewusers", "newusermask", "repusenamemask", "repusehiddennames",
    "repcentreprompt", "repusealias", "replistnewusers", "repnomore", "callprivilhidden",
    "callprivilmaskeda", "callprivilmaskedb", "callprivilnolista", "callprivilnolistb",
    "callprivilshowrealname", "repprivilhidden", "repprivilmaskeda", "repprivilmaskedb",
    "repprivilnolista", "repprivilnolistb", "repprivilshowrealname", "callerlines",
    "hourslastcalls", "timeout", "local", "lines", "usagelines", "renumbercalls",
    "lastcallers", "use24hours", "usagetitle1", "usagetitle2", "usagetitle3", "usagedays1",
    "usagedays2", "usagedays3", "usagehrs",
    // 136
    "#include",
    // 137-157: column words of calloptions, kind = number - 136
    "no", "name", "city", "line", "baud", "baudk", "time", "onfor", "calls", "priv", "tdnkb",
    "dnkb", "tupkb", "upkb", "s", "baudo", "wrote", "nodls", "nouls", "leechs", "drops",
    // 158: the BBS's caller log
    "callerlog"};

// Numbers of the words that the reader tells apart.
namespace kw {
enum : int {
  black = 56,
  white = 71,
  on = 72,
  blink = 73,
  calloptions = 74,
  twit = 75,
  hidden = 88,
  bbsname = 89, cityhide, citymask, namemask, callusenamemask, callusehiddennames,
  callcentreprompt, callusealias, calllistnewusers, callnomore, callprivilnewb,
  callmasknewusers, newusermask, repusenamemask, repusehiddennames, repcentreprompt,
  repusealias, replistnewusers, repnomore, callprivilhidden, callprivilmaskeda,
  callprivilmaskedb, callprivilnolista, callprivilnolistb, callprivilshowrealname,
  repprivilhidden, repprivilmaskeda, repprivilmaskedb, repprivilnolista, repprivilnolistb,
  repprivilshowrealname, callerlines, hourslastcalls, timeout, local, lines, usagelines,
  renumbercalls, lastcallers, use24hours, usagetitle1, usagetitle2, usagetitle3, usagedays1,
  usagedays2, usagedays3, usagehrs,
  include = 136,
  first_column = 137,
  space_column = 151,
  last_column = 157,
  callerlog = 158,
};
}  // namespace kw
static_assert(kw::usagehrs == 135);
static_assert(kColourCount == 56);

constexpr size_t kMaxToken = 256;
constexpr int kMaxColumns = 21;

// One file being read: all its bytes, the read position and line count.
struct Source {
  std::string name;
  std::string bytes;
  size_t pos = 0;
  int line = 1;        // counted by line feeds
  int token_line = 1;  // line on which the last token began
  bool token_heads_line = true;  // the last token is the first of its line
  bool started = false;          // a token has been read
};

struct Reader {
  Settings& s;
  bool in_include = false;
  ControlFileRead result;
};

// Keeps an error for the run's summary.
void count_error(Reader& r, const Source& src, const std::string& what) {
  r.result.errors.push_back(src.name + " line " + std::to_string(src.token_line) + ": " + what);
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char take_byte(Source& src) {
  char c = src.bytes[src.pos++];
  if (c == '\n') ++src.line;
  return c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The next token with its underscores turned into blanks; empty at the end
// of the file. A comment ends at a CR or an LF, so that files with either
// line end read alike.
std::string next_token(Source& src) {
  const std::string& b = src.bytes;
  const int line_before = src.line;
  for (;;) {
    while (src.pos < b.size() && is_separator(b[src.pos])) take_byte(src);
    if (src.pos >= b.size() || b[src.pos] != '%') break;
    while (src.pos < b.size()) {
      char c = take_byte(src);
      if (c == '\r' || c == '\n') break;
    }
  }
  src.token_heads_line = !src.started || src.line > line_before;
  src.started = true;
  src.token_line = src.line;
  std::string token;
  while (src.pos < b.size() && !is_separator(b[src.pos]) && token.size() < kMaxToken)
    token += take_byte(src);
  // An overlong run is split: the byte after the first 256 is dropped.
  if (token.size() == kMaxToken && src.pos < b.size()) take_byte(src);
  for (char& c : token)
    if (c == '_') c = ' ';
  return token;
}

int number_of(std::string_view token) { return keyword_number(lowered(token)); }

// Whether a word of this number begins a statement.
bool starts_statement(int n) {
  return (n >= 0 && n < kColourCount) || (n >= kw::calloptions && n <= kw::include) ||
         n == kw::callerlog;
}

// Value 0-15 of a colour word, -1 for any other token.
int colour_value(std::string_view token) {
  int n = number_of(token);
  return n >= kw::black && n <= kw::white ? n - kw::black : -1;
}

// Decimal digits as the control file reads them: no sign, no check of the
// characters, wrapping at 32 bits rather than overflowing.
int32_t control_number(std::string_view text) {
  uint32_t v = 0;
  for (char c : text) v = v * 10u + static_cast<uint8_t>(c) - 48u;
  return static_cast<int32_t>(v);
}

// A signed decimal with an optional sign, stopping at the first non-digit;
// held within +-(2^31 - 1) so that a gap width can always be negated.
int32_t signed_number(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

uint32_t key_set(std::string_view text) {
  uint32_t keys = 0;
  for (char c : lowered(text)) {
    if (c >= '1' && c <= '8') keys |= 1u << (c - '1');
    if (c >= 'a' && c <= 'x') keys |= 1u << (8 + c - 'a');
  }
  return keys;
}

// "privilege/keys", "privilege" or "/keys". An unknown privilege keeps the
// level; the key set is always replaced. An empty value (the end of the
// file) leaves the rule as it was.
void rule_value(std::string_view value, PrivRule& rule) {
  if (value.empty()) return;
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && value[i] == '/') ++i;
    size_t start = i;
    while (i < value.size() && value[i] != '/') ++i;
    if (i > start) parts.push_back(value.substr(start, i - start));
  }
  if (value[0] == '/') {
    rule.level = kPrivNone;
    rule.keys = parts.empty() ? 0 : key_set(parts[0]);
    return;
  }
  int n = number_of(parts[0]);
  if (n >= kw::twit && n <= kw::hidden) rule.level = n - (kw::twit - kPrivTwit);
  rule.keys = parts.size() > 1 ? key_set(parts[1]) : 0;
}

void trace(const char* label, const std::string& value) {
  log_more("> %s [%s]", label, value.c_str());
}

// Stores a text value; one longer than its field is cut to fit and the log
// says so.
template <size_t N>
void text_value(char (&field)[N], const std::string& value, const char* label, int number) {
  bool whole = set_text(field, value);
  trace(label, value);
  if (!whole) {
    std::string word(keyword_name(number));
    log_line("?Value of %s too long, cut to %d characters", word.c_str(),
             static_cast<int>(N - 1));
  }
}

void flag_value(uint16_t& flags, uint16_t bit, const std::string& value, const char* label) {
  std::string low = lowered(value);
  if (low == "yes") {
    flags = static_cast<uint16_t>(flags | bit);
  } else {
    flags = static_cast<uint16_t>(flags & ~bit);
  }
  trace(label, low);
}

void number_value(int32_t& field, const std::string& value, const char* label) {
  field = control_number(value);
  trace(label, value);
}

// A colour keyword: for the column colours first the column's label, then
// "colour [on colour] [blink]". `token` comes back holding the token after
// the statement. False on an error, which ends the file.
bool colour_statement(Reader& r, Source& src, int number, std::string& token) {
  Settings& s = r.s;
  if (number < kColumnKinds)
    text_value(s.calllabel[number], next_token(src), "Option", number);
  token = next_token(src);
  int attr = colour_value(token);
  if (attr < 0) {
    screen_error_printf("\xFE Error, token not a colour? [%s]\n", token.c_str());
    log_line("!Error token not a colour? [%s]", token.c_str());
    count_error(r, src, "[" + token + "] is not a colour");
    return false;
  }
  trace("Clr", token);
  token = next_token(src);
  if (number_of(token) == kw::on) {
    token = next_token(src);
    int back = colour_value(token);
    if (back < 0) {
      screen_error_printf("\xFE Error, expecting a colour after ON. [%s]\n", token.c_str());
      log_line("!Error expecting a colour after ON [%s]", token.c_str());
      count_error(r, src, "[" + token + "] after ON is not a colour");
      return false;
    }
    trace("on", token);
    attr += back * 16;
    token = next_token(src);
  }
  if (number_of(token) == kw::blink) {
    attr |= 0x80;
    log_more("> [%s]", token.c_str());
    token = next_token(src);
  }
  s.colours[static_cast<size_t>(number)] = attr;
  return true;
}

// Column words with optional ":width", at most 21; the list ends at the
// first other token, which comes back in `token`.
void calloptions_statement(Source& src, Settings& s, std::string& token) {
  size_t count = 0;
  token = next_token(src);
  while (count < kMaxColumns) {
    size_t colon = token.find(':');
    std::string word = lowered(token.substr(0, colon));
    int n = keyword_number(word);
    if (n < kw::first_column || n > kw::last_column) break;
    int32_t width = colon == std::string::npos ? 0 : signed_number(token.substr(colon + 1));
    log_new(">- Op [%s:%d] ", word.c_str(), width);
    if (n == kw::space_column) {
      // A gap is blank whichever way it is aligned: its entry is minus
      // the width's magnitude, never a column kind.
      int32_t gap = width < 0 ? -width : width;
      s.calloptions[count++] = -gap;
      log_more("> Space %d", width);
    } else {
      int kind = n - (kw::first_column - 1);
      s.callwidth[static_cast<size_t>(kind - 1)] = width;
      s.calloptions[count++] = kind;
    }
    token = next_token(src);
  }
  s.calloptions[count] = 0;
}

std::optional<std::string> read_all(const std::string& name) {
  auto file = open_file(name, OpenMode::kRead, Share::kDenyNone);
  if (!file) return std::nullopt;
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = file->read(buf, sizeof buf)) > 0) bytes.append(buf, n);
  return bytes;
}

void read_source(Reader& r, Source& src);

// "#include name": one level only. `token` comes back holding the next
// statement's start; false when the error ends the file.
bool include_statement(Reader& r, Source& src, std::string& token) {
  std::string name = next_token(src);
  log_more("> Including [%s] ", name.c_str());
  if (r.in_include) {
    screen_error_printf("\xFE Error, cannot nest #include's!  Line=[%d]\n", src.token_line);
    log_line("!Error cannot nest #include's!  Line=[%d]", src.token_line);
    count_error(r, src, "#include inside an included file");
    token = next_token(src);
    return true;
  }
  Source included;
  included.name = name;
  if (auto bytes = read_all(name)) {
    included.bytes = std::move(*bytes);
  } else {
    screen_error_printf("\xFE Error, cannot open include file!  Line=[%d], File=[%s]\n",
                        src.token_line, name.c_str());
    log_line("!Error opening include file %s line=%d", name.c_str(), src.token_line);
    count_error(r, src, "cannot open include file [" + name + "]");
    token = next_token(src);
    return true;
  }
  screen_printf("\xFE Including [%s] ...\n", name.c_str());
  log_line("*Including %s", name.c_str());
  r.in_include = true;
  read_source(r, included);
  r.in_include = false;
  token = next_token(src);
  return true;
}

// One statement beginning with `token`; leaves the next statement's start
// in `token`. False on an error, which ends the current file.
bool statement(Reader& r, Source& src, std::string& token) {
  Settings& s = r.s;
  std::string low = lowered(token);
  int n = keyword_number(low);
  std::string word(keyword_name(n));
  log_new(">- %2d %s (%s)", n, low.c_str(), word.c_str());

  if (n >= 0 && n < kColourCount) return colour_statement(r, src, n, token);
  if (n == kw::calloptions) {
    calloptions_statement(src, s, token);
    return true;
  }
  if (n == kw::include) return include_statement(r, src, token);
  if (n == kw::callerlog) {
    text_value(s.callerlog, next_token(src), "CallerLog", n);
    token = next_token(src);
    return true;
  }
  if (n >= kw::twit && n <= kw::hidden) {
    text_value(s.privname[n - kw::twit], next_token(src), "Privil", n);
    token = next_token(src);
    return true;
  }
  if (n < kw::bbsname || n > kw::usagehrs) {
    screen_error_printf("\xFE Error, VELMOR.CTL inconsistant!  Line=[%d], TokenError=[%s]\n",
                        src.token_line, token.c_str());
    log_line("!Error control file inconsistant @ line %d, token %s", src.token_line,
             token.c_str());
    count_error(r, src, "unknown word [" + token + "]");
    return false;
  }

  std::string v = next_token(src);
  auto rule = [&](PrivRule& field) {
    rule_value(v, field);
    trace("Privil", v);
  };
  switch (n) {
    case kw::bbsname: text_value(s.bbsname, v, "BBS Name", n); break;
    case kw::citymask: text_value(s.citymask, v, "CityMask", n); break;
    case kw::namemask: text_value(s.namemask, v, "NameMask", n); break;
    case kw::newusermask: text_value(s.newusermask, v, "NewUserMask", n); break;
    case kw::local: text_value(s.local, v, "Local", n); break;
    case kw::usagetitle1: text_value(s.usagetitle1, v, "UsageTitle1", n); break;
    case kw::usagetitle2: text_value(s.usagetitle2, v, "UsageTitle2", n); break;
    case kw::usagetitle3: text_value(s.usagetitle3, v, "UsageTitle3", n); break;
    case kw::usagehrs: text_value(s.usagehrs, v, "UsageHrs", n); break;

    case kw::callerlines: number_value(s.callerlines, v, "CallersLines"); break;
    case kw::hourslastcalls: number_value(s.hourslastcalls, v, "LastHours"); break;
    case kw::timeout: number_value(s.timeout, v, "TimeOut"); break;
    case kw::lines: number_value(s.lines, v, "Lines"); break;
    case kw::usagelines: number_value(s.usagelines, v, "UsageLines"); break;
    case kw::lastcallers: number_value(s.lastcallers, v, "LastnCalls"); break;
    case kw::usagedays1: number_value(s.usagedays1, v, "UsageDays1"); break;
    case kw::usagedays2: number_value(s.usagedays2, v, "UsageDays2"); break;
    case kw::usagedays3: number_value(s.usagedays3, v, "UsageDays3"); break;

    case kw::cityhide: flag_value(s.miscflags, kCityHide, v, "CityHide?"); break;
    case kw::use24hours: flag_value(s.miscflags, kUse24Hours, v, "24Hours?"); break;
    case kw::renumbercalls: flag_value(s.miscflags, kRenumberCalls, v, "Renumber?"); break;
    case kw::callmasknewusers:
      flag_value(s.miscflags, kCallMaskNewUsers, v, "MaskNewUsers?");
      break;
    case kw::callusealias: flag_value(s.callflags, kUseAlias, v, "Call_UseAlias?"); break;
    case kw::callusehiddennames:
      flag_value(s.callflags, kUseHiddenNames, v, "Call_Hidden?");
      break;
    case kw::callusenamemask: flag_value(s.callflags, kUseNameMask, v, "Call_UseMask?"); break;
    case kw::callnomore: flag_value(s.callflags, kNoMore, v, "Call_More?"); break;
    case kw::callcentreprompt: flag_value(s.callflags, kCentrePrompt, v, "Call_Centre?"); break;
    case kw::calllistnewusers:
      flag_value(s.callflags, kListNewUsers, v, "Call_ListNewUsr?");
      break;
    case kw::repusealias: flag_value(s.repflags, kUseAlias, v, "Rep_UseAlias?"); break;
    case kw::repusehiddennames: flag_value(s.repflags, kUseHiddenNames, v, "Rep_Hidden?"); break;
    case kw::repusenamemask: flag_value(s.repflags, kUseNameMask, v, "Rep_UseMask?"); break;
    case kw::repnomore: flag_value(s.repflags, kNoMore, v, "Rep_More?"); break;
    case kw::repcentreprompt: flag_value(s.repflags, kCentrePrompt, v, "Rep_Centre?"); break;
    case kw::replistnewusers:
      flag_value(s.repflags, kListNewUsers, v, "Rep_ListNewUsr?");
      break;

    case kw::callprivilnewb: rule(s.callprivilnewb); break;
    case kw::callprivilhidden: rule(s.callprivilhidden); break;
    case kw::callprivilmaskeda: rule(s.callprivilmaskeda); break;
    case kw::callprivilmaskedb: rule(s.callprivilmaskedb); break;
    case kw::callprivilnolista: rule(s.callprivilnolista); break;
    case kw::callprivilnolistb: rule(s.callprivilnolistb); break;
    case kw::callprivilshowrealname: rule(s.callprivilshowrealname); break;
    case kw::repprivilhidden: rule(s.repprivilhidden); break;
    case kw::repprivilmaskeda: rule(s.repprivilmaskeda); break;
    case kw::repprivilmaskedb: rule(s.repprivilmaskedb); break;
    case kw::repprivilnolista: rule(s.repprivilnolista); break;
    case kw::repprivilnolistb: rule(s.repprivilnolistb); break;
    case kw::repprivilshowrealname: rule(s.repprivilshowrealname); break;
    default: break;
  }
  token = next_token(src);
  return true;
}

void read_source(Reader& r, Source& src) {
  std::string token = next_token(src);
  while (!token.empty()) {
    if (statement(r, src, token)) continue;
    // The rest of the broken statement is passed over up to a line that
    // begins with a statement (the offending word itself, when it does),
    // so that its values are not named as mistakes of their own.
    while (!token.empty() && !(src.token_heads_line && starts_statement(number_of(token))))
      token = next_token(src);
  }
}

}  // namespace

int keyword_number(std::string_view lowered_word) {
  for (size_t i = 0; i < kKeywords.size(); ++i)
    if (kKeywords[i] == lowered_word) return static_cast<int>(i);
  return -1;
}

std::string_view keyword_name(int number) {
  if (number < 0 || number >= kKeywordCount) return {};
  return kKeywords[static_cast<size_t>(number)];
}

std::string errors_text(const ControlFileRead& read) {
  std::string text;
  for (const std::string& error : read.errors) text += (text.empty() ? "" : "; ") + error;
  return text;
}

ControlFileRead read_control_file(const std::string& name, Settings& s) {
  screen_printf("\xFE Reading configuration ...\n");
  log_line("*Reading new configuration");
  Reader r{s, false, {}};
  // Unlike the other settings, the caller log is a source of calls: a file
  // that no longer names one takes no more calls from it.
  set_text(s.callerlog, "");
  auto bytes = read_all(name);
  if (!bytes) {
    log_line("!Error reading control file %s", name.c_str());
    return r.result;
  }
  r.result.opened = true;
  Source src;
  src.name = name;
  src.bytes = std::move(*bytes);
  read_source(r, src);
  return r.result;
}

}  // namespace velmor
