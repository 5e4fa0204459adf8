#include "output/report_frame.h"

#include <cerrno>

#include "base/activity_log.h"
#include "base/run_errors.h"
#include "base/run_lock.h"
#include "base/screen.h"
#include "config/settings.h"
#include "output/display_writer.h"
#include "platform/file_replace.h"

namespace velmor {
namespace {

// The file of the report being written, from report_open to report_finish;
// one report is written at a time. `open_report_made` tells that the open
// made it, so that a report that cannot be written leaves no empty file.
std::string open_report_path;
std::string open_report_target;
std::string open_report_title;
bool open_report_made = false;
// The report's second file, from report_open_also to report_end_also, and
// whether it failed.
std::string also_path;
bool also_made = false;
bool also_failed = false;

void cannot_write(const std::string& path, int error) {
  log_more("! Cannot write [%s]: %s", path.c_str(), describe_error(error).c_str());
  note_error("Cannot write report %s [%s]: %s", open_report_title.c_str(), path.c_str(),
             describe_error(error).c_str());
}

// A file not written: the old one, if any, is still whole; a new one is not
// left empty.
void not_written(const std::string& path, bool made, int error) {
  if (made) remove_file(link_target(path).value_or(path));
  log_more("! Error writing report [%s]: %s", path.c_str(), describe_error(error).c_str());
  note_error("Error writing report %s [%s]: %s", open_report_title.c_str(), path.c_str(),
             describe_error(error).c_str());
}

}  // namespace

const ReportRow& report_table(int number) {
  static const ReportRow kNone{nullptr, "", ""};
  static const ReportRow kRows[22] = {
      {"vl_kuls.bbs", "Top Kb Uploaded", "Kb"},
      {"vl_kdls.bbs", "Top Kb Downloaded", "Kb"},
      {"vl_calls.bbs", "Top Callers", "Calls"},
      kNone,
      {"vl_wrati.bbs", "Worst File Ratio", "Ratio"},
      {"vl_brati.bbs", "Best File Ratio", "Ratio"},
      {"vl_today.bbs", "Today's Callers", ""},
      {"vl_use1.bbs", "Quarterly Usage", "Online/Hr"},
      {"vl_use2.bbs", "Monthly Usage", "Online/Hr"},
      {"vl_use3.bbs", "Weekly Usage", "Online/Hr"},
      kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
      {"vl_sys.bbs", "System Stats", ""},
      {"vl_yeday.bbs", "Yesterday's Callers", ""},
      {"vl_lastc.bbs", "Last Callers", ""},
      {"vl_node.bbs", "Node Usage", ""},
  };
  if (number < 0 || number > 21) return kNone;
  return kRows[number];
}

std::string report_path(const std::string& report_dir, const std::string& file_name) {
  if (!report_dir.empty() && report_dir.back() != '/' && is_directory(report_dir))
    return report_dir + "/" + file_name;
  return report_dir + file_name;
}

std::optional<File> report_open(const std::string& report_dir, const std::string& file_name,
                                const std::string& title) {
  screen_printf("\xFE %-20s ... ", title.c_str());
  log_new("-- %-20s ... ", title.c_str());
  std::string path = report_path(report_dir, file_name);
  open_report_title = title;
  also_failed = false;
  std::string refused;
  std::optional<std::string> target = link_target(path, &refused);
  if (!refused.empty()) {
    // A link planted in a shared report folder: neither it nor the file
    // it names is touched.
    screen_printf("Error.");
    log_more("-Error.");
    run_error("Not writing report %s [%s]: %s.", title.c_str(), path.c_str(), refused.c_str());
    open_report_path.clear();
    open_report_made = false;
    return std::nullopt;
  }
  // Opened without cutting it: the old report stays whole for its readers
  // until the new one is renamed over it at report_finish (and emptying a
  // file first makes the file system wait for its blocks).
  bool existed = file_exists(path);
  auto file = open_waiting(target.value_or(path), OpenMode::kCreateKeep, settings().timeout,
                           kReadableFileMode);
  if (!file) {
    int error = errno;
    screen_printf("Error.");
    log_more("  on file [%s]", path.c_str());
    cannot_write(path, error);
  }
  open_report_path = file ? path : std::string();
  open_report_target = target.value_or(path);
  open_report_made = file && !existed;
  return file;
}

std::optional<File> report_open_also(const std::string& report_dir,
                                     const std::string& file_name) {
  also_path = report_path(report_dir, file_name);
  bool existed = file_exists(also_path);
  auto file = open_waiting(also_path, OpenMode::kCreateKeep, settings().timeout,
                           kReadableFileMode);
  also_made = file && !existed;
  if (!file) {
    cannot_write(also_path, errno);
    also_failed = true;
  }
  return file;
}

const std::string& report_also_path() { return also_path; }

void report_end_also(File& file, bool written) {
  int error = errno;
  file.close();
  if (!written) {
    not_written(also_path, also_made, error);
    also_failed = true;
  }
  also_path.clear();
}

void report_begin(bool nomore) {
  disp_char(12);
  if (nomore) disp_char(11);
}

void report_rep_heading(const char* title_format, const char* title) {
  const Settings& s = settings();
  disp_colour(s.attr(colour::repborder));
  disp_printf("\xDA%c\xC4%c\xBF", 25, 75);
  disp_newline();

  std::string_view bbs = text_of(s.bbsname);
  disp_text("\xB3");
  disp_colour(s.attr(colour::repbbs));
  disp_printf(" %-36.*s ", static_cast<int>(bbs.size()), bbs.data());
  disp_colour(s.attr(colour::reptitle));
  disp_printf(title_format, title);
  disp_colour(s.attr(colour::repborder));
  disp_text("\xB3");
  disp_newline();
}

void report_shadow_line(int indent, int width) {
  disp_colour(3);
  disp_fill(' ', indent);
  disp_colour(settings().attr(colour::repshadow));
  disp_char(25);
  disp_char(0xB0);
  disp_char(static_cast<uint8_t>(width));
  disp_newline();
}

void report_prompt(bool centre) {
  const Settings& s = settings();
  disp_colour(3);
  if (centre) disp_fill(' ', 26);
  disp_colour(s.attr(colour::pressenter));
  disp_char(1);
  disp_colour(s.attr(colour::resetcolour));
}

const std::string& report_open_path() { return open_report_path; }

void report_end(File& file, bool written) {
  int error = errno;
  file.close();
  std::string path = open_report_path;
  open_report_path.clear();
  if (!written) {
    // The old report, if any, is still whole; a new one is not left empty.
    if (open_report_made) remove_file(open_report_target);
    not_written(path, false, error);
  }
  if (!written || also_failed) {
    screen_printf("Error.\n");
    return;
  }
  screen_printf("Ok.\n");
  log_more("-Ok.");
}

void report_finish(File& file) {
  report_end(file, open_report_path.empty() ? disp_close()
                                            : disp_close_replacing(open_report_path));
}


}  // namespace velmor
