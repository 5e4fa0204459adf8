/*
 * Checks how a sample BBS reaches the disk: the file names of each form, when a run may replace or
 * remove files it finds, and how the control file gets its number of nodes. The tests that write
 * go through write(), which builds the sample afresh from its options and passes one control file
 * path on. Tests that write to one folder more than once depend on their order, since each run is
 * judged against the files and manifest the one before left. Equal options must give equal bytes,
 * or the test with a copied user file fails.
 */
#include "tool/sample_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_util.h"

namespace velmor {
namespace {

using test::exists;
using test::read_file;
using test::ScopedTempDir;
using test::write_file;

SampleOptions options(uint64_t seed, int days, SampleForm form = SampleForm::kPacked) {
  SampleOptions o;
  o.seed = seed;
  o.users = 40;
  o.old_users = 5;
  o.nodes = 2;
  o.days = days;
  o.form = form;
  return o;
}

// Writes the sample of `o` into `dir` with `ctl` as the control file.
bool write(const SampleOptions& o, const std::string& dir, const std::string& ctl, bool force,
           std::string& error) {
  std::string copied;
  // `ctl` is the only place offered, so no test picks up a control file it did not name.
  return write_sample_bbs(make_sample_bbs(o), o, dir, {ctl}, force, copied, error);
}

// Node 10 shows base, padding and case at once: 0A in the upper-case form, 0a in the others. The
// sqlite form has .db for its user files but keeps .bbs for the last-user file.
TEST(SampleFiles, NamesAsTheBbsOfTheFormWritesThem) {
  struct Case {
    SampleForm form;
    const char* users;
    const char* old_users;
    const char* last_of_node_10;
  } cases[] = {
      {SampleForm::kPacked, "USER.BBS", "OLDUSER.BBS", "LASTUS0A.BBS"},
      {SampleForm::kPadded, "user.bbs", "olduser.bbs", "lastus0a.bbs"},
      {SampleForm::kSqlite, "user.db", "olduser.db", "lastus0a.bbs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_file_name(c.form), c.users);
    EXPECT_EQ(old_user_file_name(c.form), c.old_users);
    EXPECT_EQ(last_user_name(10, c.form), c.last_of_node_10);
  }
}

// Four runs share one folder: seed 1 fills it, seed 2 replaces its files, seed 3 is refused
// because of an edited velmor.ctl, and seed 3 with force goes through.
TEST(SampleFiles, WritesOverItsOwnUnchangedFilesOnly) {
  ScopedTempDir dir;
  const std::string ctl = dir.file("example.ctl");
  write_file(ctl, "bbsname Sample\n");
  const std::string bbs = dir.file("bbs");
  std::string error;
  ASSERT_TRUE(write(options(1, 2), bbs, ctl, false, error)) << error;
  EXPECT_TRUE(exists(bbs + "/" + kSampleManifest));
  // Another seed over its own files.
  ASSERT_TRUE(write(options(2, 2), bbs, ctl, false, error)) << error;
  const std::string users = read_file(bbs + "/USER.BBS");

  // An edited control file stops the next run before it writes anything.
  write_file(bbs + "/velmor.ctl", "bbsname Mine\n");
  EXPECT_FALSE(write(options(3, 2), bbs, ctl, false, error));
  EXPECT_EQ(error, bbs + " holds files velmor-sample did not write, or that were changed since: "
                         "velmor.ctl; nothing was written (--force writes over them)");
  EXPECT_EQ(read_file(bbs + "/velmor.ctl"), "bbsname Mine\n");
  // Seed 3 gives other users, as the last check shows, so equal bytes here prove that the refused
  // run left USER.BBS alone too.
  EXPECT_EQ(read_file(bbs + "/USER.BBS"), users);

  ASSERT_TRUE(write(options(3, 2), bbs, ctl, true, error)) << error;
  EXPECT_EQ(read_file(bbs + "/velmor.ctl"), "bbsname Sample\nlines 2\n");
  EXPECT_NE(read_file(bbs + "/USER.BBS"), users);
}

TEST(SampleFiles, RefusesAForeignFileUnlessItHoldsWhatWouldBeWritten) {
  ScopedTempDir dir;
  std::string error;
  ASSERT_TRUE(write(options(1, 1), dir.file("first"), "", false, error)) << error;

  // The same bytes without a manifest: nothing is lost by writing them.
  std::filesystem::create_directory(dir.file("second"));
  write_file(dir.file("second/USER.BBS"), read_file(dir.file("first/USER.BBS")));
  EXPECT_TRUE(write(options(1, 1), dir.file("second"), "", false, error)) << error;

  // One name for each kind of file. Each gets a fresh folder, so the refusal can only come from
  // that one file.
  for (const char* name : {"USER.BBS", "LASTUS01.BBS", "calls.plan", "calls/0001.BBS"}) {
    ScopedTempDir other;
    std::filesystem::create_directory(other.file("calls"));
    write_file(other.file(name), "the BBS's own\n");
    EXPECT_FALSE(write(options(1, 1), other.path(), "", false, error)) << name;
    EXPECT_NE(error.find(std::string(name)), std::string::npos) << error;
    EXPECT_EQ(read_file(other.file(name)), "the BBS's own\n");
    // A manifest left by a refused run would claim files that the run never wrote.
    EXPECT_FALSE(exists(other.file(kSampleManifest)));
  }
}

TEST(SampleFiles, FilesOfAnEarlierRunThatAreLeftOverGoWhileUnchanged) {
  ScopedTempDir dir;
  std::string error;
  ASSERT_TRUE(write(options(1, 3), dir.path(), "", false, error)) << error;
  // Without this the later check that 0040.BBS is gone would also pass if three days held fewer
  // than 40 calls.
  ASSERT_TRUE(exists(dir.file("calls/0040.BBS")));
  write_file(dir.file("calls/0041.BBS"), "kept: changed since\n");

  // The padded form names its files in lower case: the upper-case ones go.
  ASSERT_TRUE(write(options(1, 1, SampleForm::kPadded), dir.path(), "", false, error)) << error;
  EXPECT_TRUE(exists(dir.file("user.bbs")));
  EXPECT_TRUE(exists(dir.file("lastus01.bbs")));
  for (const char* gone : {"USER.BBS", "OLDUSER.BBS", "LASTUS01.BBS", "calls/0040.BBS"}) {
    EXPECT_FALSE(exists(dir.file(gone))) << gone;
  }
  // The padded run names its call files .bbs, so this one is a leftover and not in its way: being
  // changed, it is kept, yet it does not stop the run.
  EXPECT_EQ(read_file(dir.file("calls/0041.BBS")), "kept: changed since\n");
}

// The copied control file counts the sample's nodes, or the node report and
// graphs would leave all but the first out.
TEST(SampleFiles, ControlFileGetsTheNumberOfNodes) {
  // The rows show in turn that spacing, comment and line ends stay, that each matching line
  // changes whatever its case, that a commented "lines" does not count and a missing last newline
  // is added, that a value on the next line is not taken, and that an empty file gets the line.
  struct Case {
    std::string ctl, expected;
  } cases[] = {
      {"bbsname X\r\nlines          1   % nodes\r\nusagelines 15\r\n",
       "bbsname X\r\nlines          4   % nodes\r\nusagelines 15\r\n"},
      {"  LINES 12\nlines 3", "  LINES 4\nlines 4"},
      {"% lines 1\nusagelines 15", "% lines 1\nusagelines 15\nlines 4\n"},
      {"lines\n2\n", "lines\n2\nlines 4\n"},
      {"", "lines 4\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(control_file_for_nodes(c.ctl, 4), c.expected) << c.ctl;

  ScopedTempDir dir;
  std::string error;
  SampleOptions o = options(1, 1);
  o.nodes = 3;
  const std::string example = test::source_dir() + "/examples/velmor.ctl";
  ASSERT_TRUE(write(o, dir.path(), example, false, error)) << error;
  std::string ctl = read_file(dir.file("velmor.ctl"));
  EXPECT_NE(ctl.find("\nlines          3 "), std::string::npos);
  // One digit replaces one digit, so an equal size shows that no second line was added.
  EXPECT_EQ(ctl.size(), read_file(example).size());
}

TEST(SampleFiles, ExampleControlFileFromTheSourceOrWhereInstalled) {
  const std::string build = std::filesystem::path(test::program_path()).parent_path().string();
  EXPECT_EQ(example_control_places(build + "/velmor-sample"),
            std::vector<std::string>{test::source_dir() + "/examples/velmor.ctl"});
  std::vector<std::string> installed = example_control_places("/opt/bbs/bin/velmor-sample");
  ASSERT_EQ(installed.size(), 2u);
  EXPECT_EQ(installed[0], "/opt/bbs/share/velmor/velmor.ctl");
  // This place depends on how the program was built, so only its end can be checked.
  EXPECT_NE(installed[1].find("/velmor/velmor.ctl"), std::string::npos);
  for (const std::string& place : installed) {
    EXPECT_EQ(place.find(test::source_dir()), std::string::npos) << place;
  }
}

}  // namespace
}  // namespace velmor
