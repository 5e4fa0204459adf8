/*
 * Runs SqliteUserBase against real database files in a temporary directory. make_user_base writes
 * a two-user base that the reading and locking tests open, while the failure test makes its own
 * broken or foreign files. Together they cover row order, conversion to classic fields, waiting
 * for a writer, and errors that leave a text behind.
 */
#include "formats/sqlite_user_base.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "tests/test_util.h"

namespace velmor {
namespace {

// ASSERT_EQ leaves only this helper when the SQL fails; the calling test goes on.
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// A user base of the Linux fork's layout with a few users.
std::string make_user_base(const test::ScopedTempDir& dir) {
  std::string path = dir.file("user.db");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  exec(db,
       "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, city TEXT, alias TEXT, "
       "times INTEGER, priv INTEGER, xkeys INTEGER, bits INTEGER, up INTEGER, down INTEGER, "
       "downtoday INTEGER, time INTEGER, ludate_date INTEGER, ludate_time INTEGER, "
       "pwd TEXT)");
  // User 2 is inserted first, so reading user 1 first shows the order by id. The words 23952 and
  // 47104 are 16 December 2026 and 23:00, and the pwd column is one the query never asks for.
  exec(db,
       "INSERT INTO users VALUES "
       "(2, 'Second User', 'Oslo', '', 5, 30, 0, 0, 10, 20, 0, 0, 0, 0, 'x'),"
       "(1, 'First User With A Very Long Name Indeed', 'Bergen', 'Firsty', 1, 100, 1025, 16, "
       " 4294967296, 7, 3, 61, 23952, 47104, 'y')");
  sqlite3_close(db);
  return path;
}

TEST(SqliteUserBaseTest, ReadsUsersInIdOrderAsClassicRecords) {
  test::ScopedTempDir dir;
  std::string path = make_user_base(dir);
  // The whole file is compared again after the scan, to show that reading changes nothing in it.
  std::string before = test::read_file(path);
  SqliteUserBase base;
  ASSERT_TRUE(base.open(path, 1000)) << base.error();
  MaxUser u;
  ASSERT_TRUE(base.next(u));
  EXPECT_STREQ(u.name, "First User With A Very Long Name In");  // 35: the field keeps its NUL
  EXPECT_STREQ(u.alias, "Firsty");
  EXPECT_EQ(u.calls, 1);
  EXPECT_EQ(u.priv, 10);
  EXPECT_EQ(u.keys, 1025u);
  EXPECT_TRUE(u.hidden());
  EXPECT_EQ(u.tupkb, 4294967295u);  // clamped, not wrapped to 0
  EXPECT_EQ(u.tdnkb, 7u);
  EXPECT_EQ(u.dnkb, 3u);
  EXPECT_EQ(u.onfor, 61);
  EXPECT_EQ(u.date, 23952);
  EXPECT_EQ(u.time, 47104);
  ASSERT_TRUE(base.next(u));
  EXPECT_STREQ(u.name, "Second User");
  EXPECT_EQ(u.priv, 2);
  EXPECT_FALSE(base.next(u));
  EXPECT_EQ(base.error(), "");
  EXPECT_EQ(test::read_file(path), before);
}

// Most values sit on a class limit or just below one: 100 gives 10 but 99 gives 8, and 65534 is
// still an ordinary 10.
TEST(SqliteUserBaseTest, PrivilegeClasses) {
  struct Case {
    int64_t max3;
    int16_t level;
  } cases[] = {{65535, 11}, {65534, 10}, {100, 10}, {99, 8}, {90, 8}, {80, 7}, {70, 6},
               {60, 5},     {50, 4},     {40, 3},   {30, 2}, {20, 1}, {10, 0}, {9, -2}, {0, -2}};
  for (const auto& c : cases) EXPECT_EQ(priv_from_max3(c.max3), c.level) << c.max3;
}

TEST(SqliteUserBaseTest, WaitsWhileTheBbsWrites) {
  test::ScopedTempDir dir;
  std::string path = make_user_base(dir);
  sqlite3* writer = nullptr;
  sqlite3_open(path.c_str(), &writer);
  // The lock is taken before the reader starts, so open() meets it for certain and has to wait out
  // the 300 ms.
  exec(writer, "BEGIN EXCLUSIVE; UPDATE users SET times = times + 1");
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    exec(writer, "COMMIT");
  });
  SqliteUserBase base;
  bool opened = base.open(path, 10000);
  MaxUser u;
  bool read = opened && base.next(u);
  // Joined before the assertion, because a failed one returns at once and destroying a running
  // std::thread ends the program. The thread also uses the writer, so the close must follow.
  commit.join();
  sqlite3_close(writer);
  ASSERT_TRUE(read) << base.error();
  EXPECT_EQ(u.calls, 2);  // the committed value
}

TEST(SqliteUserBaseTest, DamagedOrForeignFilesFailClearly) {
  test::ScopedTempDir dir;
  test::write_file(dir.file("bad.db"), std::string("SQLite format 3\0", 16) + std::string(4000, 'x'));
  test::write_file(dir.file("USER.BBS"), std::string(480, '\0'));
  sqlite3* db = nullptr;
  sqlite3_open(dir.file("other.db").c_str(), &db);
  exec(db, "CREATE TABLE t (a)");
  sqlite3_close(db);
  // Four different causes: garbage behind a good header, a sound database without the users table,
  // no file at all, and a file that is no database.
  for (const char* name : {"bad.db", "other.db", "missing.db", "USER.BBS"}) {
    SqliteUserBase base;
    EXPECT_FALSE(base.open(dir.file(name), 100)) << name;
    EXPECT_NE(base.error(), "") << name;
  }
  // Recognising a base is not the same as being able to read it: the name or the first 16 bytes
  // are enough.
  EXPECT_TRUE(is_sqlite_user_base(dir.file("bad.db")));
  EXPECT_FALSE(is_sqlite_user_base(dir.file("USER.BBS")));
  test::write_file(dir.file("users"), std::string("SQLite format 3\0", 16));
  EXPECT_TRUE(is_sqlite_user_base(dir.file("users")));
}

}  // namespace
}  // namespace velmor
