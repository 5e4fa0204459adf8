#include "output/report_frame.h"

#include "config/settings.h"
#include "output/display_writer.h"
#include "run/activity_log.h"
#include "run/run_lock.h"
#include "run/screen.h"

namespace velmor {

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
      {"vl_use1.bbs", "Quartly Usage", "Online/Hr"},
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
  // Not emptied here: report_finish writes over the old report and cuts it
  // to the new length. Emptying a file first makes the file system free its
  // blocks and wait for their writing, milliseconds a file, and a run with
  // the node graphs of many nodes rewrites hundreds of report files.
  auto file = open_waiting(path, OpenMode::kCreateKeep);
  if (!file) log_more("  on file [%s]", path.c_str());
  return file;
}

void report_begin(bool nomore) {
  disp_char(12);
  if (nomore) disp_char(11);
}

void report_prompt(bool centre) {
  const Settings& s = settings();
  disp_colour(3);
  if (centre) disp_fill(' ', 26);
  disp_colour(s.attr(colour::pressenter));
  disp_char(1);
  disp_colour(s.attr(colour::resetcolour));
}

void report_finish(File& file) {
  disp_close();
  file.truncate(static_cast<int64_t>(disp_output().size()));
  file.close();
  screen_printf("Ok.\n");
  log_more("-Ok.");
}

}  // namespace velmor
