// The SQLite store on disk: persistence, crashes, bad files and bad devices.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/SqliteStore.h"
#include "store_fault_vfs.h"
#include "store_temp_dir.h"

namespace bv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Entries = std::vector<std::pair<std::string, int>>;

// Runs SQL on a file directly, as another program would.
void rawSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // In this void helper a failed ASSERT returns to the caller, which then carries on.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  // SQLite allocates the error text, so SQLite must free it; null is fine here when the SQL ran
  // without error.
  sqlite3_free(error);
  sqlite3_close(db);
}

// Opens a store that must have nothing to report and must be on disk. The checks are EXPECTs
// because ASSERT cannot be used in a function that returns a value. The caller owns the store, so
// in openClean(path)->set(...) it is closed again at the end of that statement.
std::unique_ptr<SqliteStore> openClean(const std::string& path) {
  auto r = SqliteStore::open(path);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.store->lastError(), "");
  EXPECT_TRUE(r.store->persistent());
  return std::move(r.store);
}

TEST(SqliteStore, ReopenKeepsWritesRemovalsAndLimits) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  {
    // The block ends this store's life, so the open after it has to read the values back from the
    // file.
    auto s = openClean(path);
    s->set("Level", 7);
    s->set("Gold", INT_MAX);
    s->set("Debt", INT_MIN);
    s->set("Gone", 1);
    s->remove("Gone");
    s->set("Level", 8);
  }
  auto s = openClean(path);
  // The comparison includes order: entries come back sorted by key. Level was written twice and
  // must appear once, with the later value.
  EXPECT_EQ(s->all(), (Entries{{"Debt", INT_MIN}, {"Gold", INT_MAX}, {"Level", 8}}));
  s->removeAll();
  // Closed first, so that the emptiness seen next comes from the file and not from this object.
  s.reset();
  EXPECT_TRUE(openClean(path)->all().empty());
}

TEST(SqliteStore, SqlLikeKeysSurviveReopenAndLeaveTheTableWhole) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  // Listed in byte order, as all() returns them, so the two can be compared directly: the quote
  // character sorts before G, G before x, and in the last two keys the space after x' sorts before
  // the bracket.
  const Entries written = {{"\"; DELETE FROM kv; --", 1}, {"Gold", 2}, {"x' OR 1=1 --", 3},
                           {"x'); DROP TABLE kv; --", 4}};
  {
    auto s = openClean(path);
    for (const auto& [k, v] : written) s->set(k, v);
    // Pasted into a condition such as key = '...', this would read key = '' OR ''='' and match
    // every row. As a plain key it matches none, so all four entries must remain.
    s->remove("' OR ''='");
  }
  EXPECT_EQ(openClean(path)->all(), written);
}

TEST(SqliteStore, FlushKeepsEverythingAndEmptiesTheLog) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  auto s = openClean(path);
  for (int i = 0; i < 50; ++i) s->set("k" + std::to_string(i), i);
  s->flush();
  EXPECT_EQ(s->lastError(), "");
  struct stat st {};
  // The store is still open, so the log file must still exist; closing it would normally remove
  // the log and leave nothing to measure.
  ASSERT_EQ(::stat((path + "-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "the checkpoint moved the log into the file";
  // What the file alone holds now, read by another connection.
  sqlite3* db = nullptr;
  // With the log at zero length, this second connection can only be reading pages from the main
  // file.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st2 = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), sum(value) FROM kv", -1, &st2, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st2), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st2, 0), 50);
  // The values are 0 to 49, so their sum is 1225. Together with the count this catches a lost or
  // altered row.
  EXPECT_EQ(sqlite3_column_int(st2, 1), 49 * 50 / 2);
  sqlite3_finalize(st2);
  sqlite3_close(db);
}

// A child writes a counter (and one of four slots) in a loop and reports
// each pair of writes once set() has returned; it is killed at a random
// moment. Everything reported must be there, and the file must open clean.
TEST(SqliteStore, SigkillNeverLosesAReportedWrite) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  // A new seed each run varies the moments of the kill; the trace prints it when a check fails.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  constexpr int kSlots = 4;
  // Kept across rounds because the child resumes from the stored counter, so a write reported in
  // one round must still be there after later kills.
  int slotReported[kSlots] = {0, 0, 0, 0};  // the last reported write of each slot, over all rounds
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // No store is open in the parent at this point: the one at the end of the loop body is gone
    // before the next round. An SQLite connection must not be carried over a fork.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      auto r = SqliteStore::open(path);
      // The child leaves with _exit so that it runs no destructors, which would include that of
      // the parent's temporary directory, and no test framework code. The codes 3, 4 and 5 show up
      // in the status checked below and tell which step failed.
      if (!r.message.empty() || !r.store->persistent()) ::_exit(3);
      // Goes on from the last committed value, so the numbers keep rising over all rounds and a
      // larger value is always a later write.
      for (int i = r.store->get("counter") + 1;; ++i) {
        r.store->set("counter", i);
        // Written after the counter and as a separate write. For i = 10 this is slot2, which held
        // 6 until then.
        r.store->set("slot" + std::to_string(i % kSlots), i);
        if (!r.store->lastError().empty()) ::_exit(4);
        // Sent only after both writes returned. An int is far below the size up to which pipe
        // writes are atomic, so the parent never sees half a number.
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(5);
      }
    }
    ::close(fds[1]);
    int reported = 0;
    int got = 0;
    // Records the number just read as the newest report, both overall and for its slot: 10 becomes
    // the last report of slot 2.
    auto take = [&] {
      reported = got;
      slotReported[got % kSlots] = got;
    };
    // Blocks until the first report, so the kill falls while the child is writing and not while it
    // is still starting. The parent closed its own write end above; otherwise the reads after the
    // kill would never see the end of the pipe.
    ASSERT_EQ(::read(fds[0], &got, sizeof got), static_cast<ssize_t>(sizeof got)) << "the child wrote nothing";
    take();
    // Between 0 and 25 milliseconds.
    const timespec pause{0, std::uniform_int_distribution<long>(0, 25'000'000)(rng)};
    ::nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Had the child stopped with one of its own exit codes, the round would have shown nothing
    // about being killed. Reports still in the pipe outlive the child and are drained next.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
    while (::read(fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got)) take();
    ::close(fds[0]);

    auto s = openClean(path);
    const int counter = s->get("counter");
    // The child may have committed one more write than it could report.
    EXPECT_GE(counter, reported);
    // More than one ahead is impossible, since the child reports each number before it starts on
    // the next.
    EXPECT_LE(counter, reported + 1);
    for (int slot = 0; slot < kSlots; ++slot) {
      const int value = s->get("slot" + std::to_string(slot));
      // The kill can fall between the two writes. If 9 was the last report and the child dies
      // after setting the counter to 10, slot2 still holds 6: that equals its last report and is
      // below the counter, so both checks pass.
      EXPECT_GE(value, slotReported[slot]) << "slot " << slot;
      EXPECT_LE(value, counter) << "slot " << slot;
    }
  }
  EXPECT_TRUE(dir.list("settings.db.bad").empty());
}

// Files that are not a usable store, each built from scratch in `path`.
struct BadFile {
  // Also becomes part of the test's name, so two entries must still differ once their punctuation
  // is replaced.
  const char* name;
  void (*make)(const std::string& path);
};

// Builds a sound store with SQL alone, without the class under test. Its 3000 rows spread over
// many pages, which the cases that cut or scramble pages depend on.
void writeGoodStore(const std::string& path) {
  // One transaction around all the inserts; otherwise each of the 3000 would be a commit of its
  // own.
  std::string sql = "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID; BEGIN;";
  for (int i = 0; i < 3000; ++i) sql += "INSERT INTO kv VALUES('key" + std::to_string(i) + "', " + std::to_string(i) + ");";
  rawSql(path, sql + "COMMIT;");
}

// Random contents use fixed seeds, so each case damages the same bytes on every run. The cases
// reach from files that are not SQLite's at all to sound databases with the wrong tables.
const BadFile kBadFiles[] = {
    {"random bytes",
     [](const std::string& path) {
       std::mt19937 rng(7);
       std::string bytes(8192, '\0');
       for (char& c : bytes) c = static_cast<char>(rng());
       test::writeFile(path, bytes);
     }},
    {"zeros", [](const std::string& path) { test::writeFile(path, std::string(8192, '\0')); }},
    {"text", [](const std::string& path) { test::writeFile(path, "Level=3\nGold=100\n"); }},
    {"truncated store",
     [](const std::string& path) {
       writeGoodStore(path);
       // With pages of 4096 bytes this leaves nine whole pages and part of a tenth, fewer than the
       // header says there are.
       ASSERT_EQ(::truncate(path.c_str(), 40000), 0);
     }},
    {"store with a scrambled page",
     [](const std::string& path) {
       writeGoodStore(path);
       std::string bytes = test::readFile(path);
       // Makes sure the page scrambled below exists and is not the last one.
       ASSERT_GT(bytes.size(), 4096u * 6);
       std::mt19937 rng(11);
       // Overwrites the fifth page only. The header and the schema on the first page stay intact,
       // so the damage shows only when the table itself is read.
       for (size_t i = 4096 * 4; i < 4096 * 5; ++i) bytes[i] = static_cast<char>(rng());
       test::writeFile(path, bytes);
     }},
    {"store cut inside its header",
     [](const std::string& path) {
       writeGoodStore(path);
       // SQLite's header is 100 bytes long, so the file still starts with the right signature but
       // ends halfway through the header.
       ASSERT_EQ(::truncate(path.c_str(), 50), 0);
     }},
    {"store cut to its first page",
     [](const std::string& path) {
       writeGoodStore(path);
       // The header and the schema survive whole, while the pages holding most of the table are
       // gone.
       ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
     }},
    {"store whose first page was zeroed",
     [](const std::string& path) {
       writeGoodStore(path);
       std::string bytes = test::readFile(path);
       std::fill(bytes.begin(), bytes.begin() + 4096, '\0');
       test::writeFile(path, bytes);
     }},
    {"another program's database",
     [](const std::string& path) {
       rawSql(path, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('ann', 3);");
     }},
    {"a kv table with other columns",
     [](const std::string& path) {
       rawSql(path, "CREATE TABLE kv(k TEXT PRIMARY KEY, v TEXT); INSERT INTO kv VALUES('Level', 'three');");
     }},
    {"a kv table with an extra column",
     [](const std::string& path) {
       // Both needed columns are there, but stamp is NOT NULL and has no default, so inserting
       // just a key and a value would fail.
       rawSql(path, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER, stamp TEXT NOT NULL);");
     }},
};

class SqliteStoreBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(SqliteStoreBadFile, IsMovedAsideWithOneMessageAndAFreshStoreWorks) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  GetParam().make(path);
  // Taken before the open, to be compared byte for byte with the file that was moved.
  const std::string original = test::readFile(path);
  ASSERT_FALSE(original.empty());

  auto r = SqliteStore::open(path);
  const std::vector<std::string> moved = dir.list("settings.db.bad-");
  // Exactly one: these cases leave no log behind, so a second file would be an unexpected
  // leftover.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(test::readFile(moved[0]) == original) << "the bad file must be kept as it was";
  EXPECT_THAT(r.message, HasSubstr(path + " "));
  EXPECT_THAT(r.message, HasSubstr(moved[0]));
  EXPECT_THAT(r.message, Not(HasSubstr("\n")));
  EXPECT_EQ(r.store->lastError(), "");
  EXPECT_TRUE(r.store->persistent());
  EXPECT_TRUE(r.store->all().empty());

  r.store->set("Level", 2);
  r.store.reset();
  // openClean also checks that the second start is silent: the message about the bad file comes
  // once, not at every start.
  auto again = openClean(path);
  EXPECT_EQ(again->all(), (Entries{{"Level", 2}}));
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteStoreBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so "another
                           // program's database" becomes another_program_s_database.
                           for (const char* c = info.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
                           return n;
                         });

// A file cut to nothing (the game died while making it) holds nothing to keep.
TEST(SqliteStore, AnEmptyFileBecomesTheStoreInPlace) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  test::writeFile(path, "");
  // The temporary store closes at the end of this statement, so the next line reads what reached
  // the disk.
  openClean(path)->set("Level", 4);
  EXPECT_EQ(openClean(path)->all(), (Entries{{"Level", 4}}));
  EXPECT_TRUE(dir.list("settings.db.bad").empty());
}

// The store at `path` as a killed game leaves it: Level=1 and Gold=5 were
// flushed into the file, the last two writes (Gold=6, Car1=1) are only in
// the log. Returns the log's bytes.
std::string storeKilledWithWritesInTheLog(const std::string& path) {
  auto s = openClean(path);
  s->set("Level", 1);
  s->set("Gold", 5);
  s->flush();
  s->set("Gold", 6);
  s->set("Car1", 1);
  // Closing folds the log into the file: copy the files while the store is
  // open (the log's index too, which a killed game leaves behind).
  const std::string main = test::readFile(path), wal = test::readFile(path + "-wal"),
                    shm = test::readFile(path + "-shm");
  // Must come before the copies are written back: closing changes the main file and removes the
  // log, and would undo them.
  s.reset();
  test::writeFile(path, main);
  test::writeFile(path + "-wal", wal);
  test::writeFile(path + "-shm", shm);
  return wal;
}

// The log is where the last writes wait: whatever became of it, the store
// keeps every write that reached it whole, and never moves a good file.
TEST(SqliteStore, AGoodStoreKeepsEveryWholeWriteWhateverItsLogHolds) {
  struct Case {
    const char* log;
    // Takes the intact log and returns the bytes to put in its place.
    std::string (*damage)(std::string wal);
    Entries expected;
  };
  const Entries flushed = {{"Gold", 5}, {"Level", 1}};
  // Each set() is a commit of its own, and the log's frames carry checksums that build on its
  // header. Spoiling the header therefore voids the whole log and leaves what was flushed, while a
  // cut at the end voids only the commit it falls in: Car1 is lost, and Gold=6, committed before
  // it, stays.
  const Case cases[] = {
      {"intact", [](std::string wal) { return wal; }, {{"Car1", 1}, {"Gold", 6}, {"Level", 1}}},
      // A torn last write: the log ends inside the Car1 commit.
      {"cut inside the last write", [](std::string wal) { return wal.substr(0, wal.size() - 10); },
       {{"Gold", 6}, {"Level", 1}}},
      {"zeroed", [](std::string wal) { return std::string(wal.size(), '\0'); }, flushed},
      {"random bytes",
       [](std::string wal) {
         std::mt19937 rng(3);
         for (char& c : wal) c = static_cast<char>(rng());
         return wal;
       },
       flushed},
      {"empty", [](std::string) { return std::string(); }, flushed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("log ") + c.log);
    test::TempDir dir;
    const std::string path = dir.file("settings.db");
    const std::string wal = storeKilledWithWritesInTheLog(path);
    ASSERT_FALSE(wal.empty());
    // Only the log is replaced. The index file beside it still describes the undamaged log, so the
    // store must not go by the index alone.
    test::writeFile(path + "-wal", c.damage(wal));
    EXPECT_EQ(openClean(path)->all(), c.expected);
    EXPECT_TRUE(dir.list("settings.db.bad").empty());
    // And the store goes on from there.
    openClean(path)->set("Level", 2);
    Entries after = c.expected;
    // Only Level changes. After the intact log this expects Car1=1, Gold=6 and Level=2.
    for (auto& [k, v] : after) v = k == "Level" ? 2 : v;
    EXPECT_EQ(openClean(path)->all(), after);
  }
}

// The UTC time that many seconds from now, in the form the store puts behind ".bad-". If the two
// forms differed, the decoys would never collide with the store's names and the test would show
// nothing.
std::string stampIn(int secondsAhead) {
  const std::time_t t = std::time(nullptr) + secondsAhead;
  std::tm tm {};
  gmtime_r(&t, &tm);
  // A stamp with a four-digit year takes 16 characters and the closing zero, so 32 is ample.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

TEST(SqliteStore, MovingAsideNeverOverwritesAnEarlierBadFile) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  // Earlier bad files under the names this second (and the next) would give.
  std::vector<std::string> decoys;
  // Three seconds are covered so that a clock tick between here and the open still meets a decoy.
  for (int ahead = 0; ahead < 3; ++ahead) {
    decoys.push_back(path + ".bad-" + stampIn(ahead));
    test::writeFile(decoys.back(), "earlier " + std::to_string(ahead));
  }
  test::writeFile(path, "first bad file");
  auto r = SqliteStore::open(path);
  EXPECT_TRUE(r.store->persistent());
  // The fresh store has to be closed before its file is overwritten with the second bad one.
  r.store.reset();
  test::writeFile(path, "second bad file");
  // This often falls in the same second as the first move, so the name must avoid not only the
  // decoys but also the file moved a moment ago.
  r = SqliteStore::open(path);
  EXPECT_TRUE(r.store->persistent());

  for (size_t i = 0; i < decoys.size(); ++i) EXPECT_EQ(test::readFile(decoys[i]), "earlier " + std::to_string(i));
  std::vector<std::string> contents;
  for (const std::string& f : dir.list("settings.db.bad-")) contents.push_back(test::readFile(f));
  // Three decoys and two moved files, each with its own contents. The order is left open because
  // the names depend on the clock.
  EXPECT_THAT(contents, ::testing::UnorderedElementsAre("earlier 0", "earlier 1", "earlier 2", "first bad file",
                                                        "second bad file"));
}

// A bad file's log goes with it, untouched: left behind, SQLite would
// delete it beside the fresh file (or replay it into the fresh file).
TEST(SqliteStore, ABadFileTakesItsLogAlong) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  {
    // Another program's database whose latest pages are still in its log;
    // both files are copied while the connection is open (closing folds the
    // log in).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // These few pages are far below the size at which SQLite folds a log into the file by itself,
    // so they are still in the log when it is copied.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; CREATE TABLE scores(name TEXT, points INTEGER);"
                           "INSERT INTO scores VALUES('ann', 3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string main = test::readFile(path), wal = test::readFile(path + "-wal");
    // As the last connection, this one empties the log into the file and deletes it on closing.
    // The copies are therefore written back afterwards, not before.
    sqlite3_close(db);
    ASSERT_FALSE(wal.empty());
    test::writeFile(path, main);
    test::writeFile(path + "-wal", wal);
    ::unlink((path + "-shm").c_str());
  }
  const std::string main = test::readFile(path), wal = test::readFile(path + "-wal");

  auto r = SqliteStore::open(path);
  EXPECT_TRUE(r.store->persistent());
  EXPECT_THAT(r.message, HasSubstr("other tables"));
  r.store->set("Gold", 1);
  r.store.reset();
  EXPECT_EQ(openClean(path)->all(), (Entries{{"Gold", 1}})) << "the fresh store is ours alone";

  std::vector<std::string> moved = dir.list("settings.db.bad-");
  ASSERT_EQ(moved.size(), 2u);
  // A name sorts before the same name with something added, so the database comes first and its
  // log second.
  std::sort(moved.begin(), moved.end());
  // SQLite finds a log by the database's name plus "-wal". Keeping that pairing means the moved
  // database can still be opened with its last writes.
  EXPECT_EQ(moved[1], moved[0] + "-wal");
  EXPECT_TRUE(test::readFile(moved[0]) == main);
  EXPECT_TRUE(test::readFile(moved[1]) == wal);
}

// A kv(key, value) table written by something else: wide integers, reals
// and text read as the nearest int, other tables are left alone.
TEST(SqliteStore, CompatibleForeignTableIsKeptAndOutOfRangeValuesClamp) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  // The value column has no declared type, so SQLite stores each value as given: 12.0 stays a real
  // and '42' stays text. That is what puts every kind of value in front of the store.
  rawSql(path,
         "CREATE TABLE kv(key TEXT PRIMARY KEY, value); CREATE TABLE notes(t TEXT);"
         "INSERT INTO notes VALUES('keep me');"
         "INSERT INTO kv VALUES('big', 5000000000), ('small', -5000000000), ('max', 2147483647),"
         "('min', -2147483648), ('real', -3.9), ('whole', 12.0), ('huge', 1e300), ('plain', 7),"
         "('word', 'lots'), ('digits', '42');");
  auto r = SqliteStore::open(path);
  EXPECT_TRUE(r.store->persistent());
  EXPECT_EQ(r.store->lastError(), "");
  EXPECT_THAT(r.message, HasSubstr(path));
  EXPECT_THAT(r.message, HasSubstr("6 value(s)"));
  // Beyond the range of int the nearest limit is expected, so 5000000000 gives INT_MAX. Reals lose
  // their fraction towards zero, -3.9 giving -3 and not -4, and text without a number gives 0.
  EXPECT_EQ(r.store->all(), (Entries{{"big", INT_MAX},
                                     {"digits", 42},
                                     {"huge", INT_MAX},
                                     {"max", INT_MAX},
                                     {"min", INT_MIN},
                                     {"plain", 7},
                                     {"real", -3},
                                     {"small", INT_MIN},
                                     {"whole", 12},
                                     {"word", 0}}));
  r.store->set("plain", 8);
  r.store->set("new", 1);
  r.store.reset();
  EXPECT_TRUE(dir.list("settings.db.bad").empty());
  auto again = SqliteStore::open(path);
  EXPECT_EQ(again.store->get("plain"), 8);
  EXPECT_EQ(again.store->get("new"), 1);
  again.store.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT t FROM notes", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text belongs to the statement and is gone once that is finalized, so it is compared first.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "keep me");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(SqliteStore, ADirectoryInThePlaceOfTheFileIsLeftAlone) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  auto r = SqliteStore::open(path);
  // The directory must be neither used nor renamed: the store falls back to memory, says why, and
  // still takes values for this session.
  EXPECT_FALSE(r.store->persistent());
  EXPECT_THAT(r.store->lastError(), HasSubstr(path));
  EXPECT_EQ(r.message, r.store->lastError());
  EXPECT_TRUE(dir.list("settings.db.bad").empty());
  r.store->set("Gold", 3);
  EXPECT_EQ(r.store->get("Gold"), 3);
}

// Root passes every permission check: as root, a read-only case runs as
// "nobody" (the effective ids only, so the test can come back), in a
// directory handed to that user.
class Unprivileged {
 public:
  // Any step that fails leaves active_ false and the ids as they were. The test then goes on as
  // root and its probe file decides whether to skip.
  explicit Unprivileged(const std::string& dir) {
    if (::geteuid() != 0) return;
    const passwd* pw = ::getpwnam("nobody");
    const uid_t uid = pw ? pw->pw_uid : 65534;
    const gid_t gid = pw ? pw->pw_gid : 65534;
    // The group is changed before the user: once the user id is given up, the process may no
    // longer change its group or hand the directory over.
    if (::chown(dir.c_str(), uid, gid) != 0 || ::setegid(gid) != 0) return;
    if (::seteuid(uid) != 0) {
      ::setegid(0);
      return;
    }
    active_ = true;
  }
  ~Unprivileged() {
    // In the opposite order, since setting the group needs root's rights back first. Going on with
    // the wrong ids would spoil every later test in this process, hence the abort.
    if (active_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
  }
  // A second copy would switch the ids back too early.
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool active_ = false;
};

TEST(SqliteStore, ReadOnlyDirectoryKeepsTheSavedValuesAndWorksInMemory) {
  test::TempDir dir;
  // Declared after dir, so it is destroyed first and root's rights are back by the time dir is
  // cleaned up. It also comes before the first store, so that the files belong to the user who
  // opens them later.
  const Unprivileged user(dir.path());
  const std::string path = dir.file("settings.db");
  {
    auto s = openClean(path);
    s->set("Gold", 5);
  }
  const std::string before = test::readFile(path);
  // This forbids creating, renaming and deleting entries in the directory, but not writing to
  // files that are already there. The cases below turn on that difference.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  // Runs even when an ASSERT or the skip leaves the test early. Being declared last it is
  // destroyed first, while the directory's owner is still the effective user.
  struct Restore {
    std::string d;
    ~Restore() { ::chmod(d.c_str(), 0755); }
  } restore{dir.path()};
  const std::string probe = dir.file("probe");
  // Tries the real thing instead of looking at ids, because the switch of user may have failed or
  // the process may have other rights.
  if (const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644); fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    GTEST_SKIP() << "this user can write to a read-only directory, so the case cannot be shown here";
  }

  // The earlier store was closed properly and left no log. Going on in the file would mean
  // creating one, which this directory does not allow.
  auto r = SqliteStore::open(path);
  EXPECT_FALSE(r.store->persistent());
  EXPECT_THAT(r.store->lastError(), HasSubstr(path));
  EXPECT_THAT(r.store->lastError(), Not(HasSubstr("\n")));
  EXPECT_EQ(r.store->get("Gold"), 5) << "what the file holds is still read";
  r.store->set("Gold", 9);
  r.store->set("Level", 2);
  EXPECT_EQ(r.store->get("Gold"), 9);
  r.store->flush();
  r.store.reset();

  ::chmod(dir.path().c_str(), 0755);
  // Neither the two set() calls nor the flush may reach the file; they count for that session
  // only.
  EXPECT_TRUE(test::readFile(path) == before) << "the saved file changed";
  EXPECT_EQ(openClean(path)->all(), (Entries{{"Gold", 5}}));

  // With no file yet.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ::chmod(dir.path().c_str(), 0555);
  auto fresh = SqliteStore::open(path);
  EXPECT_FALSE(fresh.store->persistent());
  EXPECT_THAT(fresh.store->lastError(), HasSubstr(path));
  fresh.store->set("Gold", 1);
  EXPECT_EQ(fresh.store->get("Gold"), 1);
  fresh.store.reset();

  // With a bad file that cannot be moved aside: it stays as it is.
  ::chmod(dir.path().c_str(), 0755);
  test::writeFile(path, "not a database");
  ::chmod(dir.path().c_str(), 0555);
  auto stuck = SqliteStore::open(path);
  EXPECT_FALSE(stuck.store->persistent());
  // Moving a file is a change to its directory, so even a file this user could write to cannot be
  // renamed here.
  EXPECT_THAT(stuck.store->lastError(), HasSubstr("could not be moved aside"));
  EXPECT_THAT(stuck.store->lastError(), HasSubstr(path));
  EXPECT_EQ(stuck.message, stuck.store->lastError());
  EXPECT_TRUE(stuck.store->all().empty());
  EXPECT_EQ(test::readFile(path), "not a database");
  EXPECT_TRUE(dir.list("settings.db.bad").empty());
  stuck.store.reset();

  // With the last writes still in the log (the game was killed): the store
  // and its log are files that can still be written, so it goes on in them.
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  storeKilledWithWritesInTheLog(path);
  ::chmod(dir.path().c_str(), 0555);
  // Session 0 finds Gold=6 from the log and writes 7; session 1 must find that 7 and writes 8,
  // which the last check reads. Two rounds show that closing a store here, where the log cannot be
  // deleted, does not harm the next start.
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE("after the kill, session " + std::to_string(session));
    auto killed = SqliteStore::open(path);
    EXPECT_EQ(killed.message, "");
    EXPECT_TRUE(killed.store->persistent());
    EXPECT_EQ(killed.store->all(), (Entries{{"Car1", 1}, {"Gold", 6 + session}, {"Level", 1}}));
    killed.store->set("Gold", 7 + session);
  }
  EXPECT_EQ(SqliteStore::open(path).store->get("Gold"), 8);
}

// The device is simulated by a VFS that fails on demand.
class SqliteStoreDevice : public ::testing::Test {
 protected:
  // To SQLite a null VFS name means the default VFS, so without this check the tests could run on
  // a device that never fails.
  void SetUp() override { ASSERT_NE(test::FaultVfs::name(), nullptr); }
  // Destroyed after the members below and after the test's own stores, so a fault still switched
  // on stays in force while those close.
  test::FaultVfs::Reset reset_;
  test::TempDir dir_;
  // Built from dir_, so it has to be declared after it.
  std::string path_ = dir_.file("settings.db");
};

TEST_F(SqliteStoreDevice, AFailedWriteTurnsTheStoreMemoryOnlyAndKeepsTheFile) {
  auto r = SqliteStore::open(path_, test::FaultVfs::name());
  ASSERT_TRUE(r.store->persistent());
  r.store->set("Gold", 10);
  r.store->set("Level", 3);

  // Gold=10 and Level=3 are committed by now; everything from here on can live in memory only.
  test::FaultVfs::failWrites = true;
  r.store->set("Gold", 20);
  EXPECT_FALSE(r.store->persistent());
  EXPECT_THAT(r.store->lastError(), HasSubstr(path_));
  EXPECT_THAT(r.store->lastError(), HasSubstr("full"));
  EXPECT_EQ(r.store->get("Gold"), 20);
  r.store->set("Car1", 1);
  r.store->remove("Level");
  r.store->flush();
  EXPECT_EQ(r.store->all(), (Entries{{"Car1", 1}, {"Gold", 20}}));
  // Closed while writes still fail, so that closing cannot slip any of the later changes into the
  // file.
  r.store.reset();
  test::FaultVfs::failWrites = false;

  // Read through the default VFS: Gold is 10 and not 20, Level is back although it was removed,
  // and Car1 never arrived.
  EXPECT_EQ(openClean(path_)->all(), (Entries{{"Gold", 10}, {"Level", 3}}));
}

TEST_F(SqliteStoreDevice, AFileThatCannotBeOpenedGivesAMemoryStore) {
  // Zero refuses every open from the first one on, so the store never gets to see a file.
  test::FaultVfs::opensAllowed = 0;
  auto r = SqliteStore::open(path_, test::FaultVfs::name());
  EXPECT_FALSE(r.store->persistent());
  EXPECT_THAT(r.store->lastError(), HasSubstr(path_));
  EXPECT_EQ(r.message, r.store->lastError());
  r.store->set("Gold", 4);
  EXPECT_EQ(r.store->get("Gold"), 4);
}

TEST_F(SqliteStoreDevice, ABadFileIsMovedEvenWhenNoFreshStoreCanBeMade) {
  test::writeFile(path_, "not a database");
  test::FaultVfs::opensAllowed = 1;  // the bad file opens; the fresh one cannot
  auto r = SqliteStore::open(path_, test::FaultVfs::name());
  EXPECT_FALSE(r.store->persistent());
  const std::vector<std::string> moved = dir_.list("settings.db.bad-");
  ASSERT_EQ(moved.size(), 1u);
  // The bad file must survive under its new name even though nothing could take its place, and the
  // error has to name it so that it can be found.
  EXPECT_EQ(test::readFile(moved[0]), "not a database");
  EXPECT_THAT(r.store->lastError(), HasSubstr(moved[0]));
  EXPECT_THAT(r.store->lastError(), HasSubstr("fresh store could not be made"));
  EXPECT_EQ(r.message, r.store->lastError());
  r.store->set("Gold", 2);
  EXPECT_EQ(r.store->get("Gold"), 2);
}

TEST_F(SqliteStoreDevice, AFailedFlushIsReportedAndCommittedWritesStay) {
  auto r = SqliteStore::open(path_, test::FaultVfs::name());
  ASSERT_TRUE(r.store->persistent());
  r.store->set("BestScore2", 1234);
  // Switched on only after the write was committed, so it is the flush alone that fails.
  test::FaultVfs::failSyncs = true;
  r.store->flush();
  EXPECT_THAT(r.store->lastError(), HasSubstr("flush"));
  EXPECT_THAT(r.store->lastError(), HasSubstr(path_));
  test::FaultVfs::failSyncs = false;
  r.store->flush();
  // A flush that succeeds takes back the earlier error, and the store was not given up in between:
  // the value is still read from the file below.
  EXPECT_EQ(r.store->lastError(), "");
  r.store.reset();
  EXPECT_EQ(openClean(path_)->get("BestScore2"), 1234);
}

TEST(SqliteStore, AnEmptyPathGivesAMemoryStoreWithAMessage) {
  auto r = SqliteStore::open("");
  EXPECT_FALSE(r.store->persistent());
  EXPECT_NE(r.message, "");
  r.store->set("Gold", 1);
  EXPECT_EQ(r.store->get("Gold"), 1);
}

// Overwrites `bytes` at offset `at` of the file.
void patch(const std::string& path, size_t at, const std::string& bytes) {
  std::string b = test::readFile(path);
  // Swaps the bytes in place. The patch must lie wholly inside the file, or the file would grow
  // and shift the damage being tested.
  b.replace(at, bytes.size(), bytes);
  test::writeFile(path, b);
}

// Damage is damage however SQLite reports it, and wherever it lies: the file
// goes aside as it was, before anything is written into it, and the store is
// fresh and on disk.
TEST(SqliteStore, EveryKindOfDamageIsMovedAsideBeforeAnyWrite) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"no table yet and a broken freelist",
       [](const std::string& p) {
         rawSql(p, "CREATE TABLE t(x); DROP TABLE t;");  // leaves page 2 free
         // The header keeps this page number at offset 32 as four bytes, highest first, so 0 0 2 0
         // is 2 * 256 = 512. The length is given because a string made from the literal alone
         // would end at its first zero.
         patch(p, 32, std::string("\0\0\2\0", 4));        // first free page: 512 of 2
       }},
      {"a schema format no SQLite knows",
       [](const std::string& p) {
         writeGoodStore(p);
         // Offset 44 holds the schema format number, for which SQLite accepts 1 to 4. Four letters
         // read as one number lie far above that.
         patch(p, 44, "COLS");
       }},
      {"a header that forbids writing",
       [](const std::string& p) {
         writeGoodStore(p);
         // Offset 18 holds the version needed for writing. SQLite treats a database with a value
         // above 2 here as read-only, though it can still read it.
         patch(p, 18, "\xc5");
       }},
      {"a schema entry whose name spans lines",
       [](const std::string& p) {
         // The added entry's SQL is incomplete, so reading the schema fails, and SQLite's error
         // text quotes the entry's name with its line break. The check below that the message
         // stays on one line depends on this case.
         rawSql(p, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
                   "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES"
                   "('table', 'line one' || char(10) || 'line two', 'x', 0, 'CREATE TABLE');");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.file("settings.db");
    c.make(path);
    const std::string original = test::readFile(path);
    auto r = SqliteStore::open(path);
    const std::vector<std::string> moved = dir.list("settings.db.bad-");
    EXPECT_EQ(moved.size(), 1u) << r.message;
    // Goes on to the next case instead of reading moved[0] from an empty list; the failure is
    // already recorded above.
    if (moved.empty()) continue;
    EXPECT_TRUE(test::readFile(moved[0]) == original);
    EXPECT_THAT(r.message, HasSubstr(moved[0]));
    EXPECT_THAT(r.message, Not(HasSubstr("\n")));
    EXPECT_TRUE(r.store->persistent());
    EXPECT_TRUE(r.store->all().empty());
  }
}

// One flipped bit ("table" -> "taBle") leaves the file readable to SQLite:
// the store must read what it holds, not start from defaults.
TEST(SqliteStore, AFlippedBitInTheSchemaDoesNotHideTheValues) {
  test::TempDir dir;
  const std::string path = dir.file("settings.db");
  writeGoodStore(path);
  std::string b = test::readFile(path);
  // A schema row stores type, name and table name one after another without separators, so
  // "table", "kv" and "kv" appear as this one run of letters.
  const size_t at = b.find("tablekvkv");
  ASSERT_NE(at, std::string::npos);
  // Two places in is the b; flipping the bit worth 0x20 turns 0x62 into 0x42, a capital B. The
  // length stays the same, so the record still parses.
  b[at + 2] ^= 0x20;
  test::writeFile(path, b);
  auto r = SqliteStore::open(path);
  EXPECT_TRUE(r.store->persistent());
  // All rows must be there: an empty store would mean the file had been taken for a bad one.
  EXPECT_EQ(r.store->all().size(), 3000u) << r.message;
  EXPECT_EQ(r.store->get("key7"), 7);
}


}  // namespace
}  // namespace bv
