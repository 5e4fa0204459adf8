// The columns of the callers reports: the list that calloptions and
// callwidth make, the report width and margin it gives, and the text and
// writing of one cell. Every row and the heading fill exactly the report
// width: columns without a value in the caller record get blank cells.
#ifndef VELMOR_REPORTS_CALLER_COLUMNS_H_
#define VELMOR_REPORTS_CALLER_COLUMNS_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/name_rules.h"
#include "config/settings.h"
#include "formats/max_user.h"

namespace velmor {

// Column kinds, numbered as the column words of calloptions.
namespace column {
enum : int {
  no = 1, name, city, line, baud, baudk, time, onfor, calls, priv, tdnkb, dnkb, tupkb,
  upkb, s, baudo, wrote, nodls, nouls, leechs, drops
};
}  // namespace column

// A column magnitude is held to this many characters so that a damaged
// settings file cannot ask for lines of gigabytes.
inline constexpr int kMaxColumnWidth = 30000;

struct CallerColumn {
  int kind = column::s;  // a gap is a column of kind s
  int width = 0;         // magnitude
  bool right_aligned = false;
};

struct CallerLayout {
  std::vector<CallerColumn> columns;
  int width = 0;   // W: the sum of the column widths
  int margin = 0;  // I: (75 - W) / 2 when W is below 75, else 0
};

// Reads calloptions up to its first 0: kinds 1..21 with their callwidth
// entries, negative entries as gaps. Entries naming no kind are skipped.
CallerLayout caller_layout(const Settings& s);

// The text a row shows in a column, before it is cut to the width. Kinds
// without a value in the record give an empty text. `number` is the
// record or listed number of the row.
std::string caller_cell_text(const Settings& s, const CallerColumn& col,
                             const CallerRecord& caller, const CallerView& view, long number);

// The text cut to the column's width and padded with blanks on the side
// the alignment says.
void disp_cell(std::string_view text, const CallerColumn& col);

}  // namespace velmor

#endif  // VELMOR_REPORTS_CALLER_COLUMNS_H_
