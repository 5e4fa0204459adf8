// The settings record: everything the control file sets and the running
// totals kept between runs. One instance serves the whole process.
#ifndef VELMOR_CONFIG_SETTINGS_H_
#define VELMOR_CONFIG_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "base/clock.h"

namespace velmor {

// Positions in the colour table, one per colour keyword of the control file.
namespace colour {
enum : int {
  // callers reports; 0-20 are the column kinds 1-21
  callno, callname, callcity, callline, callbaud, callbaudk, calltime, callonfor,
  callcalls, callprivil, calltotaldnkb, calldnkb, calltotalupkb, callupkb, callspace,
  callbaudo, callwrote, callnodls, callnouls, callleechs, calldrops, callbbs, calltitle,
  callsubtitle, callborder, callshadow, calltotals, callnewuser,
  // top and statistics reports
  repbbs, reptitle, repsubtitle, repno, repname, repdata, repdots, repborder, repshadow,
  // usage reports
  usagebbs, usagetitle, usagesubtitle, usageborder, usageshadow, usageaxis,
  usageevenbars, usageoddbars, usageavgind, usagelabsides, usagelabbottom,
  // shared and name display
  pressenter, resetcolour, callhiddenname, callhiddencity, rephiddenname, callrealname,
  reprealname, repfromdate,
  kCount
};
}  // namespace colour

inline constexpr int kColourCount = colour::kCount;
inline constexpr int kColumnKinds = 21;

// Flag bits of miscflags.
inline constexpr uint16_t kCityHide = 1 << 0;
inline constexpr uint16_t kUse24Hours = 1 << 1;
inline constexpr uint16_t kRenumberCalls = 1 << 2;
inline constexpr uint16_t kCallMaskNewUsers = 1 << 3;
// Flag bits of callflags (call...) and repflags (rep...): same positions.
inline constexpr uint16_t kUseAlias = 1 << 0;
inline constexpr uint16_t kUseHiddenNames = 1 << 1;
inline constexpr uint16_t kUseNameMask = 1 << 2;
inline constexpr uint16_t kNoMore = 1 << 3;
inline constexpr uint16_t kCentrePrompt = 1 << 4;
inline constexpr uint16_t kListNewUsers = 1 << 5;

// Privilege levels as the control file names them.
inline constexpr int32_t kPrivNone = -3;
inline constexpr int32_t kPrivTwit = -2;
inline constexpr int32_t kPrivSysop = 10;
inline constexpr int32_t kPrivHidden = 11;
// Privilege letters written into display files, indexed by level + 2.
inline constexpr char kPrivLetters[] = "THDLNWPFECAHSH";
// Letter of a level -2..11; '\0' for any other.
char priv_letter(int32_t level);

// A privilege rule: a level (kPrivNone when none was given) and the keys
// required (0 for none).
struct PrivRule {
  int32_t level = 0;
  uint32_t keys = 0;
};

// Text fields hold at most width - 1 characters and a NUL.
struct Settings {
  std::array<int32_t, kColourCount> colours{};

  char bbsname[37]{};
  std::array<int32_t, 22> callwidth{};
  std::array<int32_t, 24> calloptions{};
  uint16_t miscflags = 0;
  int32_t hourslastcalls = 0;
  int32_t timeout = 0;
  int32_t lines = 0;
  int32_t usagelines = 0;
  char privname[14][41]{};
  char calllabel[21][41]{};
  char local[121]{};
  int32_t basecalls = 0;
  uint32_t basednkb = 0;
  uint32_t baseupkb = 0;
  uint32_t totalonfor = 0;
  uint32_t newusers = 0;
  uint8_t reserved = 0;
  char namemask[21]{};
  char citymask[21]{};
  PrivRule callprivilhidden;
  PrivRule callprivilmaskeda;
  PrivRule callprivilnolista;
  int32_t callerlines = 0;
  PrivRule callprivilmaskedb;
  PrivRule callprivilnolistb;
  PrivRule callprivilshowrealname;
  int32_t lastcallers = 0;
  char usagetitle1[37]{};
  char usagetitle2[37]{};
  char usagetitle3[37]{};
  int32_t usagedays1 = 0;
  int32_t usagedays2 = 0;
  int32_t usagedays3 = 0;
  char usagehrs[72]{};
  Stamp lastrun;
  Stamp statsfrom;
  uint16_t callflags = 0;
  uint16_t repflags = 0;
  PrivRule repprivilhidden;
  PrivRule repprivilmaskeda;
  PrivRule repprivilnolista;
  PrivRule repprivilmaskedb;
  PrivRule repprivilnolistb;
  PrivRule repprivilshowrealname;
  char newusermask[21]{};
  PrivRule callprivilnewb;
  // Kept in a block of its own after the main block (settings_format.h).
  char callerlog[256]{};

  uint8_t attr(int key) const { return static_cast<uint8_t>(colours[static_cast<size_t>(key)]); }
  bool misc(uint16_t bit) const { return (miscflags & bit) != 0; }
  bool call(uint16_t bit) const { return (callflags & bit) != 0; }
  bool rep(uint16_t bit) const { return (repflags & bit) != 0; }
};

// The process-wide record; all zero until the settings are loaded.
Settings& settings();

// Text of a fixed field, up to its NUL or its whole width.
template <size_t N>
std::string_view text_of(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return {field, n};
}

// Stores text into a fixed field, cut to width - 1 characters. Returns false
// when the text had to be cut.
template <size_t N>
bool set_text(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N ? text.size() : N - 1;
  for (size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : '\0';
  return n == text.size();
}

// Resets the main block to the defaults of a rebuild; the colour table is
// left as it is. statsfrom becomes `now`.
void settings_reset_main(Settings& s, const Stamp& now);

}  // namespace velmor

#endif  // VELMOR_CONFIG_SETTINGS_H_
