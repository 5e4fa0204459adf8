#include "reports/no_users_report.h"

#include <cstring>

#include "base/screen.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"

namespace velmor {
namespace {

// Inside the frame's sides, as wide as the top and statistics reports'.
constexpr int kInside = 75;

void shadow(const Settings& s) {
  disp_colour(s.attr(colour::repshadow));
  disp_text("\xB0\xB0");
}

}  // namespace

void write_no_users_report(const std::string& report_dir, int report) {
  const Settings& s = settings();
  const ReportRow& row = report_table(report);
  if (!row.file_name) return;
  auto file = report_open(report_dir, row.file_name, row.title);
  if (!file) {
    screen_printf("\n");
    return;
  }
  if (!disp_open(&*file)) return;
  report_begin(s.rep(kNoMore));
  report_rep_heading("%36s ", row.title);

  disp_colour(s.attr(colour::repborder));
  disp_printf("\xC3%c\xC4%c\xB4", 25, kInside);
  shadow(s);
  disp_newline();

  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_colour(s.attr(colour::repsubtitle));
  disp_char(' ');
  disp_text(kNoUsersLine);
  disp_fill(' ', kInside - 1 - static_cast<int>(std::strlen(kNoUsersLine)));
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  shadow(s);
  disp_newline();

  disp_colour(s.attr(colour::repborder));
  disp_printf("\xC0%c\xC4%c\xD9", 25, kInside);
  shadow(s);
  disp_newline();

  report_shadow_line(3, 76);

  report_prompt(s.rep(kCentrePrompt));
  report_finish(*file);
}

}  // namespace velmor
