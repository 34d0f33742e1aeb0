// Start-up on a player's data directory in every state it may be in, through
// GameHost::create, the path the game takes: the game always starts with at
// most one message, a good store is used as it is, a bad file is moved aside
// byte for byte, and a directory that cannot be used still gives a game.
// (The store's own handling of each kind of damage is in store_sqlite_test.)
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameHost.h"
#include "app/PlayCommand.h"
#include "app/support/CommandRun.h"
#include "common/ScratchDir.h"
#include "engine/store/SqliteStore.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Entries = std::vector<std::pair<std::string, int>>;

// Brings a player's data directory into a given state, starts the game on it and checks what is
// reported, what is playable and what is left on disk. The store tests save known progress, spoil
// the file or its directory, record bytes or names, create a GameHost, run some frames and then
// destroy the host before looking at the disk again. The file helpers use plain streams instead of
// the store, so looking at a file cannot repair, move or change it. The last test goes through the
// play command to check the message the player reads.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The prefix is matched against the file name, but full paths are returned; an empty prefix lists
// everything. Directory order is unspecified, so the names are sorted to make two listings
// comparable.
std::vector<std::string> listing(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Stores moved aside, without the logs that go along with them.
std::vector<std::string> movedStores(const std::string& dir) {
  std::vector<std::string> names = listing(dir, "settings.db.bad-");
  // A name ending in "-wal", "-shm" or "-journal" belongs to SQLite's working files. The length
  // test comes first because the subtraction is unsigned: for a shorter name it would wrap round
  // and compare() would throw.
  const auto isLog = [](const std::string& n) {
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      if (n.size() > std::strlen(suffix) && n.compare(n.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
        return true;
    return false;
  };
  names.erase(std::remove_if(names.begin(), names.end(), isLog), names.end());
  return names;
}

// A player's progress, saved by the store itself and flushed into the file.
const Entries kProgress = {{"BestScore2", 4321}, {"Gold", 1234}, {"Level", 7}, {"selectedCar", 2}};

void writeProgress(const std::string& path) {
  auto opened = SqliteStore::open(path);
  ASSERT_EQ(opened.message, "");
  for (const auto& [k, v] : kProgress) opened.store->set(k, v);
  // The spoilers work on the bytes of the file, so the progress has to be there and not in memory.
  // The store itself goes out of scope on return, before the file is touched.
  opened.store->flush();
}

// A null result with `error` set means that no game could be made. Trouble with the store is not
// such a failure: it still gives a host, and the text is in storeMessage().
std::unique_ptr<GameHost> startHost(const std::string& dataDir, std::string& error) {
  HostOptions ho;
  ho.dataDir = dataDir;
  ho.fixedClock = true;
  ho.quietLog = true;
  int code = 0;
  return GameHost::create(ho, error, code);
}

// The game is up: the scene loaded and a few seconds of frames ran.
void expectTheGameRuns(GameHost& host) {
  host.startGame();
  // Three game seconds at 60 frames each.
  host.driver().run(180);
  StageManager* sm = StageManager::stageManager.get();
  // The ASSERTs stop this helper before a null pointer is followed. The calling test goes on after
  // that, already marked as failed.
  ASSERT_TRUE(sm);
  ASSERT_TRUE(sm->uiManager);
  EXPECT_TRUE(UIManager::shown(sm->uiManager->mainUI));
}

// The message holds no line break at all, not even at its end; the play command's output adds it.
void expectOneLine(const std::string& message) {
  EXPECT_FALSE(message.empty());
  EXPECT_THAT(message, Not(HasSubstr("\n")));
}

struct StartCase {
  const char* name;
  // Turns the good store at `path` into the case's file.
  void (*spoil)(const std::string& path);
  bool damaged;  // moved aside and replaced by a fresh store
};

// sqlite3_open creates a missing file, and the foreign database below relies on that after the old
// file is removed.
void runSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Cutting the file in half keeps SQLite's header at the front, so the damage is not visible from
// the first bytes. Zeros and random bytes keep the size. The generator's fixed seed gives the same
// bytes on each run. The foreign database is sound SQLite, and only its tables show that it is not
// this game's store.
const StartCase kStartCases[] = {
    {"a good store", [](const std::string&) {}, false},
    {"cut to half its size",
     [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fs::file_size(path) / 2)), 0); },
     true},
    {"zero-filled", [](const std::string& path) { writeFile(path, std::string(fs::file_size(path), '\0')); }, true},
    {"random bytes",
     [](const std::string& path) {
       std::mt19937 rng(3);
       std::string bytes(fs::file_size(path), '\0');
       for (char& c : bytes) c = static_cast<char>(rng());
       writeFile(path, bytes);
     },
     true},
    {"another program's database",
     [](const std::string& path) {
       fs::remove(path);
       runSql(path,
              "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('Ann', '555-0100');"
              "INSERT INTO contacts VALUES('Bo', '555-0199');");
     },
     true},
};

TEST(StartupStore, EachStateOfTheStoreStartsTheGameAndLosesNothing) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so a file moved aside in one is not counted in the next.
    test::ScratchDir tmp("startup");
    const std::string data = tmp.file("data");
    fs::create_directory(data);
    const std::string path = data + "/settings.db";
    writeProgress(path);
    c.spoil(path);
    // Read after the spoiling: these are the bytes the player had at start-up and the ones the
    // moved file has to match.
    const std::string before = readFile(path);

    std::string error;
    auto host = startHost(data, error);
    ASSERT_TRUE(host) << error;
    const std::vector<std::string> moved = movedStores(data);
    if (c.damaged) {
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_TRUE(readFile(moved[0]) == before) << "the bad file is kept as it was";
      expectOneLine(host->storeMessage());
      EXPECT_THAT(host->storeMessage(), HasSubstr(path + " "));
      EXPECT_THAT(host->storeMessage(), HasSubstr("moved it to " + moved[0]));
      EXPECT_TRUE(host->store().all().empty()) << "a fresh start";
    } else {
      EXPECT_TRUE(moved.empty());
      EXPECT_EQ(host->storeMessage(), "");
      // kProgress is written in byte order, with capitals before small letters, because it is
      // compared entry by entry with what all() returns.
      EXPECT_EQ(host->store().all(), kProgress);
    }
    expectTheGameRuns(*host);
    // Set after the frames have run, so nothing in play can replace the 99 before the host goes
    // away.
    host->store().set("Gold", 99);
    // Ends the session before the file is opened again, so what is read below is what the host
    // left on disk.
    host.reset();

    // What the session saved is in the file the next start opens, untouched.
    auto again = SqliteStore::open(path);
    EXPECT_EQ(again.message, "");
    EXPECT_EQ(again.store->get("Gold"), 99);
    // Gold is 99 in both kinds of case. Older values can be expected only from the good store,
    // since a damaged one was replaced by an empty store.
    if (!c.damaged) {
      EXPECT_EQ(again.store->get("Level"), 7);
      EXPECT_EQ(again.store->get("BestScore2"), 4321);
    }
    // The same list as after the start, so neither playing nor opening the store again found it
    // damaged a second time.
    EXPECT_EQ(movedStores(data), moved) << "nothing more was moved";
  }
}

// Root passes every permission check; as root the case runs with the
// effective ids of "nobody" in a directory handed to that user.
class AsNobody {
 public:
  // The order matters: files can be handed over only while still root, and the group has to change
  // before the user, because afterwards the right to change it is gone. Each early return leaves
  // active_ false, so the destructor does nothing, and the test's probe decides whether the case
  // can run.
  explicit AsNobody(const std::string& dir) {
    if (::geteuid() != 0) return;
    const passwd* pw = ::getpwnam("nobody");
    // Used when the system has no entry for that user.
    const uid_t uid = pw ? pw->pw_uid : 65534;
    const gid_t gid = pw ? pw->pw_gid : 65534;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      if (::lchown(e.path().c_str(), uid, gid) != 0) return;
    if (::chown(dir.c_str(), uid, gid) != 0 || ::setegid(gid) != 0) return;
    if (::seteuid(uid) != 0) {
      ::setegid(0);
      return;
    }
    active_ = true;
  }
  ~AsNobody() {
    // The user comes back first, since setting the group needs root again. If either fails the
    // process stops, because later tests would run under the wrong ids.
    if (active_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  bool active_ = false;
};

TEST(StartupStore, AReadOnlyDataDirectoryStartsTheGameOnTheSavedProgressAndKeepsTheFile) {
  test::ScratchDir tmp("startup");
  const std::string data = tmp.file("data");
  fs::create_directory(data);
  const std::string path = data + "/settings.db";
  writeProgress(path);
  // Taken after the progress is written, so the store file is handed over as well and the new
  // user, as its owner, may change its mode.
  const AsNobody user(tmp.path());
  // Without write permission on the directory no file can be added, renamed or removed in it, so
  // the store can be neither moved aside nor given a log.
  ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Gives the permissions back on each way out, skip and failed ASSERT included. It is declared
  // last of the three guards and so destroyed first, while the files' owner is still in effect and
  // before the scratch directory is removed.
  struct Restore {
    std::string dir, file;
    ~Restore() {
      ::chmod(file.c_str(), 0644);
      ::chmod(dir.c_str(), 0755);
    }
  } restore{data, path};
  const std::string probe = data + "/probe";
  // Tries a real write instead of looking at the user id, since some users get past permission
  // bits without being root.
  if (const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644); fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    GTEST_SKIP() << "this user can write to a read-only directory (root without a way to drop it), so the case "
                    "cannot be shown here";
  }
  const std::string before = readFile(path);
  const auto namesBefore = listing(data, "");

  std::string error;
  auto host = startHost(data, error);
  ASSERT_TRUE(host) << error;
  expectOneLine(host->storeMessage());
  EXPECT_THAT(host->storeMessage(), HasSubstr(path));
  EXPECT_THAT(host->storeMessage(), HasSubstr("kept in memory"));
  EXPECT_EQ(host->store().all(), kProgress) << "the saved progress is played on";
  expectTheGameRuns(*host);
  host->store().set("Gold", 5);
  // Changes still work during the session. That they stay in memory is shown by the byte
  // comparison after the host is gone.
  EXPECT_EQ(host->store().get("Gold"), 5);
  host.reset();

  EXPECT_TRUE(readFile(path) == before) << "the saved file changed";
  EXPECT_EQ(listing(data, ""), namesBefore) << "nothing was added or moved";
}

TEST(StartupStore, ADataDirectoryThatCannotBeMadeGivesAGameOnAMemoryStore) {
  test::ScratchDir tmp("startup");
  // A file where a directory of the path should be: no user can make it.
  const std::string blocker = tmp.file("blocker");
  writeFile(blocker, "a file the player keeps");
  // A path below a regular file cannot exist, so creating it fails for root too and no permissions
  // have to be changed.
  const std::string data = blocker + "/data";

  std::string error;
  auto host = startHost(data, error);
  ASSERT_TRUE(host) << error;
  expectOneLine(host->storeMessage());
  EXPECT_THAT(host->storeMessage(), HasSubstr(data));
  EXPECT_THAT(host->storeMessage(), HasSubstr("progress will not be saved"));
  EXPECT_EQ(host->dataDir(), "") << "nothing may be written anywhere else";
  expectTheGameRuns(*host);
  host->store().set("Gold", 7);
  EXPECT_EQ(host->store().get("Gold"), 7);
  host.reset();
  EXPECT_EQ(readFile(blocker), "a file the player keeps");
  // The scratch directory holds the one file it had before, so no substitute directory was made
  // beside it.
  EXPECT_EQ(listing(tmp.path(), ""), std::vector<std::string>{blocker});
}

// `brisvane play` the way main runs it, in-process.
test::CommandOutcome brisvane(std::vector<std::string> args) {
  return test::runCommand(std::move(args), registerPlayCommand);
}

TEST(StartupStore, PlayStartsWithoutADataDirectoryAndSaysOnceThatNothingIsSaved) {
  test::ScratchDir tmp("startup");
  const std::string blocker = tmp.file("blocker");
  writeFile(blocker, "x");
  const std::string data = blocker + "/data";
  std::vector<std::vector<std::string>> cases = {
      {"play", "--headless", "--autopilot", "--max-seconds", "5", "--json", "--data", data},
  };
#if BRISVANE_HAS_WINDOW
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // The offscreen driver set above lets the windowed loop run without a display. The 0 passed to
  // setenv keeps a driver that the environment already names.
  cases.push_back({"play", "--frames", "30", "--data", data});
#endif
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c) joined += a + " ";
    SCOPED_TRACE(joined);
    const test::CommandOutcome o = brisvane(c);
    EXPECT_EQ(o.code, 0) << o.err;
    // "Not a directory" is the system's own text for ENOTDIR, the error for a path that leads
    // through a regular file.
    const std::string said = "brisvane: settings: cannot create the data directory " + data +
                             ": Not a directory; progress will not be saved this session\n";
    EXPECT_THAT(o.err, StartsWith(said));
    // The search starts at position 1 to step over the message found at the very beginning, so any
    // hit is a repetition.
    EXPECT_EQ(o.err.find(said, 1), std::string::npos) << "said once: " << o.err;
  }
  EXPECT_EQ(readFile(blocker), "x");
}

}  // namespace
}  // namespace bv
