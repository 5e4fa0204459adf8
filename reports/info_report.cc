/*
 * Writes vl_info.bbs, a report of fixed text: a frame with program name and version, then a key to
 * the signs used in other reports. The file is opened first and the display writer on top of it;
 * the frame then goes out line by line, and the prompt comes last before the file is finished. The
 * flags for the start and the prompt come from the shared settings.
 */
#include "reports/info_report.h"

#include "base/screen.h"
#include "base/version.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"

namespace velmor {
namespace {

// Each line is written out whole, with 64 characters between the borders to match the rules, so a
// changed text must keep its padding.
constexpr const char* kKeyLines[] = {
    "\xB3 Key Information:-                                              \xB3",
    "\xB3                                                                \xB3",
    "\xB3 Callers Reports   Highlighted user names on these reports      \xB3",
    "\xB3                   indicate this user is new to the system.     \xB3",
    "\xB3                                                                \xB3",
    "\xB3 Usage Reports     The <* symbol on the vertical axis of        \xB3",
    "\xB3                   these reports indicates the overall average. \xB3",
    "\xB3                                                                \xB3",
    "\xB3 Top User Reports  A + symbol before a name in these reports    \xB3",
    "\xB3                   indicates the user is an old user who does   \xB3",
    "\xB3                   not call the system anymore.                 \xB3",
};

// Leaves colour 3 in force, so the border's colour has to be set again after it.
void indent() {
  disp_colour(3);
  disp_fill(' ', 5);
}

void shadow(const Settings& s) {
  disp_colour(s.attr(colour::repshadow));
  disp_text("\xB0\xB0");
}

}  // namespace

void write_info_report(const std::string& report_dir) {
  const Settings& s = settings();
  auto file = report_open(report_dir, "vl_info.bbs", "Information");
  if (!file) {
    screen_printf("\n");
    return;
  }
  if (!disp_open(&*file)) return;
  report_begin(s.rep(kNoMore));

  indent();
  disp_colour(s.attr(colour::repborder));
  // Byte 25, a character and a count form a repeat: 64 times \xC4 between the corners.
  disp_printf("\xDA%c\xC4%c\xBF", 25, 64);
  disp_newline();

  const char* second[2][2] = {{"-* Velmor/2 *-", "Maximus Global System Reports"},
                              {"Version " VELMOR_VERSION, kCreditLine}};
  for (auto& row : second) {
    indent();
    disp_colour(s.attr(colour::repborder));
    disp_text("\xB3");
    disp_colour(s.attr(colour::repbbs));
    // 27 columns here and 37 in the next call fill the 64; a longer text is not cut and would push
    // the border out.
    disp_printf(" %-25s ", row[0]);
    disp_printf("%36s ", row[1]);
    disp_colour(s.attr(colour::repborder));
    disp_text("\xB3");
    shadow(s);
    disp_newline();
  }

  indent();
  disp_colour(s.attr(colour::repborder));
  disp_printf("\xC3%c\xC4%c\xB4", 25, 64);
  shadow(s);
  disp_newline();

  for (const char* line : kKeyLines) {
    indent();
    disp_colour(s.attr(colour::repborder));
    disp_text(line);
    shadow(s);
    disp_newline();
  }

  indent();
  disp_colour(s.attr(colour::repborder));
  disp_printf("\xC0%c\xC4%c\xD9", 25, 64);
  shadow(s);
  disp_newline();

  // 8 is the indent of 5 plus 3, and 65 the inner width plus 1, which ends level with the side
  // shadow.
  report_shadow_line(8, 65);

  report_prompt(s.rep(kCentrePrompt));
  report_finish(*file);
}

}  // namespace velmor
