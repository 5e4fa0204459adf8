#include "config/settings.h"

namespace velmor {

char priv_letter(int32_t level) {
  if (level < -2 || level > 11) return '\0';
  return kPrivLetters[level + 2];
}

Settings& settings() {
  static Settings instance;
  return instance;
}

void settings_reset_main(Settings& s, const Stamp& now) {
  auto colours = s.colours;
  s = Settings{};
  s.colours = colours;
  s.lastrun = Stamp{0, 0};
  s.statsfrom = now;
  s.basecalls = -1;
  s.usagelines = 18;
  s.timeout = 10;
  s.lines = 1;
  // The stored default is a row of stars as wide as the field holds.
  set_text(s.namemask, "********************");
  set_text(s.citymask, "********************");
  set_text(s.usagetitle1, "Weekly Usage");
  set_text(s.usagetitle2, "Monthly Usage");
  set_text(s.usagetitle3, "Quarterly Usage");
  s.usagedays1 = 7;
  s.usagedays2 = 30;
  s.usagedays3 = 90;
}

}  // namespace velmor
