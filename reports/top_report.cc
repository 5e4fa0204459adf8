/*
 * Writes one ranking as a framed list of two columns, ten places in each. write_top_report opens
 * the file and sends the frame; write_top_row puts a place from each half of the table side by
 * side, and top_cell builds the name, dots and value as one string with its colours inside. Since
 * that string holds bytes that take no column, widths are counted apart from its length. The
 * display writer keeps the current colour between calls, so the order of output matters.
 */
#include "reports/top_report.h"

#include <cstdio>

#include "base/screen.h"
#include "config/name_rules.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "output/report_frame.h"

namespace velmor {
namespace {

constexpr int kRows = kTopPlaces / 2;

// Report 4 shows a whole ratio, "12:1". Report 5 holds thousandths, so 333 becomes "0.333:1". The
// others show the bare number.
std::string value_text(uint32_t value, int report) {
  char buf[32];
  if (report == 4) {
    std::snprintf(buf, sizeof buf, "%lu:1", static_cast<unsigned long>(value));
  } else if (report == 5) {
    std::snprintf(buf, sizeof buf, "%.3f:1", value * 0.001);
  } else {
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(value));
  }
  return buf;
}

// The BBS reads attribute 16 as an escape for the byte after it, so 16 is
// written as 16, 144 here too, as the writer does; else a dot would be taken
// for the attribute.
void append_colour(std::string& cell, uint8_t attr) {
  cell.push_back(static_cast<char>(kAvatarAttr));
  cell.push_back(1);
  cell.push_back(static_cast<char>(attr));
  if (attr == 16) cell.push_back(static_cast<char>(144));
}

// The view points into `entry`, which must outlive it.
std::string_view text_of_place(const TopEntry& entry, bool real) {
  return real ? std::string_view(entry.real) : std::string_view(entry.shown);
}

// Shows a real name that the shown row hides.
bool hides_real_name(const TopEntry& entry) {
  // Names that differ only in case count as the same, so "bob" for "Bob" does not double a row.
  return entry.masked || !same_name(entry.shown, entry.real);
}

// An alias that is not masked keeps the ordinary name colour in both copies of its row; only a
// masked entry changes colour.
uint8_t name_colour(const Settings& s, const TopEntry& entry, bool real) {
  if (!entry.masked) return s.attr(colour::repname);
  return s.attr(real ? colour::reprealname : colour::rephiddenname);
}

void shadow(const Settings& s) {
  disp_colour(s.attr(colour::repshadow));
  disp_text("\xB0\xB0");
}

// Four columns for the number and 33 for the cell make the 37 that the ruling lines repeat.
void write_place(const Settings& s, int place, const TopEntry& entry, bool real, int report) {
  disp_colour(s.attr(colour::repno));
  disp_printf(" %2d ", place);
  disp_colour(name_colour(s, entry, real));
  disp_text(top_cell(text_of_place(entry, real), entry.value, report));
}

}  // namespace

std::string top_cell(std::string_view text, uint32_t value, int report) {
  const Settings& s = settings();
  std::string v = value_text(value, report);
  // The two ones are the blanks before the dots and before the value. For " Al" and 5 this is 3 +
  // 2 + 1 = 6, which leaves 26 dots.
  size_t visible = text.size() + 1 + 1 + v.size();
  // Compared before subtracting, because size_t would wrap for a text that is already too wide;
  // such a cell gets no dots and no padding.
  size_t dots = visible < kTopCellFill ? kTopCellFill - visible : 0;
  std::string cell(text);
  cell.push_back(' ');
  append_colour(cell, s.attr(colour::repdots));
  cell.append(dots, '.');
  append_colour(cell, s.attr(colour::repdata));
  cell.push_back(' ');
  cell += v;
  visible += dots;
  if (visible < kTopCellWidth) cell.append(kTopCellWidth - visible, ' ');
  return cell;
}

void write_top_row(int row, bool real, int report, const TopTable& table) {
  const Settings& s = settings();
  const TopEntry& left = table.places[static_cast<size_t>(row)];
  const TopEntry& right = table.places[static_cast<size_t>(row + kRows)];
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  write_place(s, row + 1, left, real, report);
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  write_place(s, row + 1 + kRows, right, real, report);
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  shadow(s);
  disp_newline();
}

void write_top_report(const std::string& report_dir, int report, const TopTable& table) {
  const Settings& s = settings();
  const ReportRow& row = report_table(report);
  auto file = report_open(report_dir, row.file_name, row.title);
  if (!file) {
    screen_printf("\n");
    return;
  }
  // Opening the file is not enough: the calls below write through the display writer, which has to
  // accept the file first.
  if (!disp_open(&*file)) return;
  report_begin(s.rep(kNoMore));

  report_rep_heading("%36s ", row.title);

  // 25 starts a repeat sequence, followed by the character and its count, so this draws 37 line
  // characters twice. No colour is set first, because the heading leaves the border colour in
  // force.
  disp_printf("\xC3%c\xC4%c\xC2%c\xC4%c\xB4", 25, 37, 25, 37);
  shadow(s);
  disp_newline();

  for (int column = 0; column < 2; ++column) {
    disp_colour(s.attr(colour::repborder));
    disp_text("\xB3");
    disp_colour(s.attr(colour::repsubtitle));
    // 24 columns of text, 12 for the heading and a blank give 37, the width of a place.
    disp_printf("  #  Name               %12s ", row.heading);
  }
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  shadow(s);
  disp_newline();

  disp_colour(s.attr(colour::repborder));
  disp_printf("\xC3%c\xC4%c\xC5%c\xC4%c\xB4", 25, 37, 25, 37);
  shadow(s);
  disp_newline();

  const PrivRule& rule = s.repprivilshowrealname;
  char letter = priv_letter(rule.level);
  for (int r = 0; r < kRows; ++r) {
    const TopEntry& left = table.places[static_cast<size_t>(r)];
    const TopEntry& right = table.places[static_cast<size_t>(r + kRows)];
    // A line holds two places and the tests cover it whole, so one hidden name on either side
    // doubles both. The copy with the shown texts stands behind the B and X tests, the copy with
    // the real ones behind the L test.
    if (real_name_rule_on(rule) && (hides_real_name(left) || hides_real_name(right))) {
      disp_char(kPrivTest);
      disp_char('B');
      disp_char(static_cast<uint8_t>(letter));
      disp_char(kPrivTest);
      disp_char('X');
      disp_char(static_cast<uint8_t>(letter));
      write_top_row(r, false, report, table);
      disp_char(kPrivTest);
      disp_char('L');
      disp_char(static_cast<uint8_t>(letter));
      write_top_row(r, true, report, table);
    } else {
      write_top_row(r, false, report, table);
    }
  }

  disp_colour(s.attr(colour::repborder));
  disp_printf("\xC0%c\xC4%c\xC1%c\xC4%c\xD9", 25, 37, 25, 37);
  shadow(s);
  disp_newline();

  // The shadow spans columns 4 to 79, ending under the side shadow of the 77-column frame.
  report_shadow_line(3, 76);

  report_prompt(s.rep(kCentrePrompt));
  report_finish(*file);
}

}  // namespace velmor
