#include "reports/callers_report.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/screen.h"
#include "output/display_writer.h"
#include "output/report_frame.h"
#include "platform/file.h"
#include "platform/record_reader.h"

namespace velmor {
namespace {

constexpr uint8_t kMarginColour = 3;
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0',
               kBottomRight = '\xD9', kTeeLeft = '\xC3', kTeeRight = '\xB4', kRule = '\xC4',
               kSide = '\xB3', kShade = '\xB0';

void put(char c) { disp_char(static_cast<uint8_t>(c)); }
void fill(char c, int count) { disp_fill(static_cast<uint8_t>(c), count); }

// Starts a frame line: the margin, then the border colour.
void margin(const Settings& s, const CallerLayout& layout) {
  if (layout.margin > 0) {
    disp_colour(kMarginColour);
    disp_fill(' ', layout.margin);
  }
  disp_colour(s.attr(colour::callborder));
}

void rule(const CallerLayout& layout, char left, char right) {
  put(left);
  fill(kRule, layout.width);
  put(right);
}

void shadow(const Settings& s) {
  disp_colour(s.attr(colour::callshadow));
  fill(kShade, 2);
}

// The text padded to |width| the way printf's "%*s" pads it: on the left
// for a positive width, on the right for a negative one (or `left`). Never
// cut, and built without printf so that no width is too long.
void padded(std::string_view text, int width, bool left) {
  if (width < 0) {
    left = true;
    width = -width;
  }
  int pad = width - static_cast<int>(text.size());
  if (!left) disp_fill(' ', pad);
  disp_text(text, text.size());
  if (left) disp_fill(' ', pad);
}

void title_line(const Settings& s, const CallerLayout& layout, std::string_view title,
                int page) {
  int w = layout.width;
  int h = w / 2;
  margin(s, layout);
  put(kSide);
  disp_colour(s.attr(colour::callbbs));
  put(' ');
  if (s.callerlines == 0) {
    padded(text_of(s.bbsname), h - 1, true);
    disp_colour(s.attr(colour::calltitle));
    padded(title, h - 1 + w % 2, false);
  } else {
    padded(text_of(s.bbsname), h - 4, true);
    disp_colour(s.attr(colour::calltitle));
    disp_printf("Page%3d ", page);
    padded(title, h + w % 2 - 6, false);
  }
  put(' ');
  disp_colour(s.attr(colour::callborder));
  put(kSide);
  disp_newline();
}

void heading_line(const Settings& s, const CallerLayout& layout) {
  margin(s, layout);
  put(kSide);
  disp_colour(s.attr(colour::callsubtitle));
  for (const CallerColumn& col : layout.columns)
    disp_cell(text_of(s.calllabel[col.kind - 1]), col);
  disp_colour(s.attr(colour::callborder));
  put(kSide);
  shadow(s);
  disp_newline();
}

void page_head(const Settings& s, const CallerLayout& layout, std::string_view title,
               int page) {
  disp_char(12);
  margin(s, layout);
  rule(layout, kTopLeft, kTopRight);
  disp_newline();
  title_line(s, layout, title, page);
  margin(s, layout);
  rule(layout, kTeeLeft, kTeeRight);
  shadow(s);
  disp_newline();
  heading_line(s, layout);
  margin(s, layout);
  rule(layout, kTeeLeft, kTeeRight);
  shadow(s);
  disp_newline();
}

void page_foot(const Settings& s, const CallerLayout& layout) {
  margin(s, layout);
  rule(layout, kBottomLeft, kBottomRight);
  shadow(s);
  disp_newline();
  disp_colour(kMarginColour);
  disp_fill(' ', layout.margin + 3);
  disp_colour(s.attr(colour::callshadow));
  fill(kShade, layout.width + 1);
  disp_newline();
  disp_colour(kMarginColour);
}

void row(const Settings& s, const CallerLayout& layout, const CallerRecord& caller,
         const CallerView& view, long number) {
  margin(s, layout);
  put(kSide);
  for (const CallerColumn& col : layout.columns) {
    // Columns with nothing behind them in the record keep their room blank
    // and their colour unchanged.
    bool valueless = col.kind == column::upkb || col.kind >= column::wrote;
    if (!valueless) {
      uint8_t attr = s.attr(col.kind - 1);
      if (col.kind == column::name) attr = view.name_colour;
      if (col.kind == column::city) attr = view.city_colour;
      disp_colour(attr);
    }
    disp_cell(caller_cell_text(s, col, caller, view, number), col);
  }
  disp_colour(s.attr(colour::callborder));
  put(kSide);
  shadow(s);
  disp_newline();
}

// The row of a list without a caller: a new system's, before its first
// call or its first roll-over.
void no_callers_row(const Settings& s, const CallerLayout& layout) {
  constexpr std::string_view kText = " No callers yet.";
  margin(s, layout);
  put(kSide);
  disp_colour(s.attr(colour::callsubtitle));
  std::string_view text = kText.substr(0, static_cast<size_t>(std::max(layout.width, 0)));
  padded(text, layout.width, true);
  disp_colour(s.attr(colour::callborder));
  put(kSide);
  shadow(s);
  disp_newline();
}

void privilege_code(char test, char level) {
  disp_char(kPrivTest);
  put(test);
  put(level);
}

}  // namespace

void write_caller_row(const Settings& s, const CallerLayout& layout, const CallerRecord& caller,
                      const CallerView& view, long number) {
  const PrivRule& rule_of_real = s.callprivilshowrealname;
  std::string_view real_name = cut_name(caller.name);
  // A level without a letter (only from a damaged settings file) would put
  // a NUL into the privilege code: no pair then.
  char level = priv_letter(rule_of_real.level);
  if (!s.call(kUseAlias) || !real_name_rule_on(rule_of_real) || level == '\0' ||
      same_name(view.name, real_name)) {
    row(s, layout, caller, view, number);
    return;
  }
  // Callers of the rule's privilege see the second row, all others the
  // first.
  privilege_code('B', level);
  privilege_code('X', level);
  row(s, layout, caller, view, number);
  CallerView real = view;
  real.name = real_name;
  real.city = caller.city;
  real.name_colour = real.city_colour = s.attr(colour::callrealname);
  privilege_code('L', level);
  row(s, layout, caller, real, number);
}

void write_callers_report(const std::string& report_dir, const std::string& list_path,
                          int report_number) {
  const Settings& s = settings();
  const ReportRow& report = report_table(report_number);
  if (!report.file_name) return;
  auto list = open_file(list_path, OpenMode::kRead, Share::kDenyNone);
  if (!list) {
    if (file_exists(list_path)) {
      int error = errno;
      log_line("!Error opening callers file [%s].", list_path.c_str());
      note_error("Error opening callers file [%s]: %s", list_path.c_str(),
                 describe_error(error).c_str());
      return;
    }
    // A new system has no list yet (no caller so far, no yesterday): the
    // report is written all the same, saying so, for the BBS's menu.
    log_line("?No callers file [%s] yet.", list_path.c_str());
  }
  int64_t size = list ? list->size() : 0;
  int64_t count = size > 0 ? size / static_cast<int64_t>(kMaxUserSize) : 0;

  auto file = report_open(report_dir, report.file_name, report.title);
  if (!file) {
    screen_printf("\n");
    return;
  }
  if (!disp_open(&*file)) return;
  if (s.call(kNoMore)) disp_char(11);

  CallerLayout layout = caller_layout(s);
  // A negative page length would never fill a page: one page, as with 0.
  bool paged = s.callerlines > 0;
  long record_number = 0;
  long listed_number = 0;
  int64_t read = 0;
  int page = 1;
  std::optional<RecordReader> records;
  if (list) records.emplace(*list, kMaxUserSize);
  for (;;) {
    page_head(s, layout, report.title, page);
    if (count == 0) no_callers_row(s, layout);
    int on_page = 0;
    while (read < count && !(paged && on_page >= s.callerlines)) {
      const uint8_t* bytes = records->next();
      if (!bytes) {
        count = read;  // the list ended early: nothing more to read
        break;
      }
      ++read;
      ++record_number;
      CallerRecord caller;
      decode_max_user(bytes, caller);
      CallerView view = callers_decision(s, user_facts(caller));
      if (view.listing == Listing::kLeftOut) continue;
      ++listed_number;
      ++on_page;
      write_caller_row(s, layout, caller, view,
                       s.misc(kRenumberCalls) ? listed_number : record_number);
    }
    page_foot(s, layout);
    if (read < count && paged) {
      disp_colour(s.attr(colour::pressenter));
      disp_char(4);
      disp_colour(s.attr(colour::resetcolour));
      ++page;
      continue;
    }
    report_prompt(s.call(kCentrePrompt));
    break;
  }
  if (list) list->close();
  report_finish(*file);
}

}  // namespace velmor
