// The information report as the program writes it, seen through the viewer.
#include <gtest/gtest.h>

#include "tests/test_util.h"
#include "view/display_reader.h"
#include "view/render_text.h"

namespace velmor {
namespace {

// The expected render_text output, compared in full, so a change to the report's wording or layout
// must be made here too. The shading is the box's shadow: it is absent beside the top border, and
// its bottom row starts three columns further right than the box.
constexpr char kInfoGolden[] =
    "     ┌────────────────────────────────────────────────────────────────┐\n"
    "     │ -* Velmor/2 *-                   Maximus Global System Reports │░░\n"
    "     │ Version 1.08a                  Velmor for Linux, free software │░░\n"
    "     ├────────────────────────────────────────────────────────────────┤░░\n"
    "     │ Key Information:-                                              │░░\n"
    "     │                                                                │░░\n"
    "     │ Callers Reports   Highlighted user names on these reports      │░░\n"
    "     │                   indicate this user is new to the system.     │░░\n"
    "     │                                                                │░░\n"
    "     │ Usage Reports     The <* symbol on the vertical axis of        │░░\n"
    "     │                   these reports indicates the overall average. │░░\n"
    "     │                                                                │░░\n"
    "     │ Top User Reports  A + symbol before a name in these reports    │░░\n"
    "     │                   indicates the user is an old user who does   │░░\n"
    "     │                   not call the system anymore.                 │░░\n"
    "     └────────────────────────────────────────────────────────────────┘░░\n"
    "        ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░\n"
    "[Press ENTER]\n";

TEST(InfoRender, InformationReportReadsAsOneScreen) {
  test::BbsDir dir;
  test::RunResult run = test::run_program(dir.path(), {"I", "maint", "USER.BBS", "./", "/x"});
  // Stops here if the program failed, showing its error output, since the report read next may
  // then not exist.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Screen s = read_display(test::read_file(dir.file("vl_info.bbs")), 2);
  // Zero skipped bytes means that the program wrote only sequences the reader understands.
  EXPECT_EQ(s.skipped_count, 0u);
  ASSERT_EQ(s.pages.size(), 1u);
  // Checked apart from the text, because a prompt spelled out in ordinary characters would render
  // just the same.
  EXPECT_EQ(s.pages[0].end, PageEnd::kPressEnter);
  EXPECT_EQ(render_text(s), kInfoGolden);
}

}  // namespace
}  // namespace velmor
