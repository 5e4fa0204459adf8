// What the console shows while something goes on: the count of a user scan
// and the waits for another process. On a terminal they are updated in
// place with \r and \b; anywhere else (a pipe, a file, cron's mail) each
// is a plain line, or a few words on the current one, shown once.
#ifndef VELMOR_BASE_SCREEN_PROGRESS_H_
#define VELMOR_BASE_SCREEN_PROGRESS_H_

#include <string>

namespace velmor {

// The scan of one user file: "\r■ Reading users [path] ... [     1] " and
// the number of the record in hand, updated in place; elsewhere
// "■ Reading users [path] ... " and, at the end, "N records".
void show_scan_begin(const std::string& path);
void show_scan_count(long number);
void show_scan_end(long number);

// The run lock's wait for another run, a try at a time: on a terminal
// "\r! Waiting for another task (%2d) " and a mark, "-" while it sleeps and
// "!" while it tries, taken away after; elsewhere the words once. The end
// closes the line (an empty one when there was no wait).
void show_task_wait(int count);
void show_task_wait_trying();
void show_task_wait_tried();
void show_task_wait_end();

// A waiting open on the line of what it opens for: on a terminal "Waiting "
// and each try's count, "(%2d)", taken back after the try; at the end the
// cursor goes back over "Waiting ", which a time-out writes over.
// Elsewhere "Waiting ... " and, on a time-out, "Timeout ".
void show_open_wait_begin();
void show_open_wait_count(int count);
void show_open_wait_tried();
void show_open_wait_end(bool opened);

}  // namespace velmor

#endif  // VELMOR_BASE_SCREEN_PROGRESS_H_
