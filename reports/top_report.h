// The top user reports (numbers 0, 1, 2, 4 and 5 of the report table): a
// framed list of two columns, places 1-10 on the left and 11-20 on the right,
// each place a name, dots and the ranked value. Where a real-name rule is on,
// a row that hides a real name is written twice behind privilege tests, so
// that only callers of the rule's privilege see the real names.
#ifndef VELMOR_REPORTS_TOP_REPORT_H_
#define VELMOR_REPORTS_TOP_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/user_scan.h"

namespace velmor {

// Visible width of a cell before its padding, and with it.
inline constexpr size_t kTopCellFill = 32;
inline constexpr size_t kTopCellWidth = 33;

// Writes the report file of one table; a file that cannot be opened is
// skipped.
void write_top_report(const std::string& report_dir, int report, const TopTable& table);

// Writes row `row` (0-9): places row + 1 and row + 11, with their shown or
// their real texts.
void write_top_row(int row, bool real, int report, const TopTable& table);

// One place: the text, a blank, dots in colour repdots, a blank and the value
// in colour repdata, the dots bringing it to 32 visible columns, then blanks
// to 33. The colour sequences are three bytes each, whatever the attribute
// (0 included), and take no column.
std::string top_cell(std::string_view text, uint32_t value, int report);

}  // namespace velmor

#endif  // VELMOR_REPORTS_TOP_REPORT_H_
