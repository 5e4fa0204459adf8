// What every report shares: the report table, the opener with its progress
// line, the first bytes of the file and the closing press-Enter line.
#ifndef VELMOR_OUTPUT_REPORT_FRAME_H_
#define VELMOR_OUTPUT_REPORT_FRAME_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace velmor {

struct ReportRow {
  const char* file_name;  // nullptr: the number names no report
  const char* title;
  const char* heading;
};

// Row of the report table for numbers 0..21.
const ReportRow& report_table(int number);

// The report directory followed by the file name. A directory argument that
// names an existing directory and does not end in "/" gets one put between.
std::string report_path(const std::string& report_dir, const std::string& file_name);

// Shows "■ %-20s ... " and starts the log line "-- %-20s ... ", then opens
// the file exclusively (waiting), created when missing but not cut: the old
// report stays whole for its readers until report_finish replaces it. With
// no file, adds "  on file [%s]" to the log line. A report that is a link
// that may not be followed (see link_target) is not opened: the link, its
// owner and the reason are a run error.
std::optional<File> report_open(const std::string& report_dir, const std::string& file_name,
                                const std::string& title);

// Byte 12 (clear screen), then byte 11 (no More prompts) when `nomore`.
void report_begin(bool nomore);

// The head of the framed top and statistics reports, 77 columns: colour
// repborder, the top border; then "│", `bbsname` in repbbs as " %-36s ", the
// title in reptitle by `title_format` (37 columns), "│". No shadow.
void report_rep_heading(const char* title_format, const char* title);

// The shadow under a framed report: colour 3, `indent` blanks, then colour
// repshadow and a repeat of `width` shade bytes (25, 176, width), and a line
// end.
void report_shadow_line(int indent, int width);

// The closing line: colour 3, 26 blanks when `centre`, colour pressenter,
// byte 1, colour resetcolour.
void report_prompt(bool centre);

// Packs the report and puts it in place of the old one (see
// disp_close_replacing), closes the file, shows "Ok." and completes the log
// line; a report that could not be written shows "Error." and adds
// "! Error writing report" instead.
void report_finish(File& file);

// For a report written otherwise: the path that report_open opened, and
// the end of the report, given whether its writing went well (the file is
// closed, "Ok." or "Error." shown and logged, a failure named).
const std::string& report_open_path();
void report_end(File& file, bool written);

// A second file of the report that report_open has opened, made from the
// same data (the statistics as a script beside the JSON): opened the same
// way, in the same folder. A failure to open or write it is named on the
// report's log line and makes the report end as "Error.", while the first
// file is written all the same. report_end_also comes before report_end.
std::optional<File> report_open_also(const std::string& report_dir, const std::string& file_name);
const std::string& report_also_path();
void report_end_also(File& file, bool written);

}  // namespace velmor

#endif  // VELMOR_OUTPUT_REPORT_FRAME_H_
