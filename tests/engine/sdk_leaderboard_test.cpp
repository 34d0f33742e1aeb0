// The simulated leaderboard: sign-in, score reports, the best score per board
// kept in leaderboard.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/MainQueue.h"
#include "engine/sdk/SimLeaderboard.h"
#include "engine/sdk/StdLog.h"
#include "sdk_test_util.h"

namespace bv {
namespace {

using sdktest::ScratchDir;

// Reports a score and returns what the callback said after the drain.
std::optional<bool> report(SimLeaderboard& lb, MainQueue& q, const std::string& board, int64_t score) {
  // An empty result means the callback never ran, which is different from false, a report that was
  // refused. Comparing the returned optional with true or false therefore also fails when no
  // answer came at all.
  std::optional<bool> result;
  lb.reportScore(board, score, [&](bool ok) { result = ok; }, alwaysAlive());
  EXPECT_FALSE(result) << "a completion must not arrive inside the call";
  // The queued callback writes into the local result by reference, so the queue must be drained
  // before this function returns.
  q.drain();
  return result;
}

TEST(SimLeaderboard, SignInGivesTheUserThroughTheQueue) {
  MainQueue q;
  StdLog log;
  SimLeaderboard lb(q, log, "");
  lb.setUser("Alex", "id-42", true);
  EXPECT_FALSE(lb.isSignedIn());
  std::optional<LeaderboardSignIn> got;
  lb.signIn([&](const LeaderboardSignIn& r) { got = r; }, alwaysAlive());
  EXPECT_FALSE(got);
  q.drain();
  // The test stops here when no answer came, because the lines below read through the optional.
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->success);
  EXPECT_EQ(got->userName, "Alex");
  EXPECT_EQ(got->userId, "id-42");
  EXPECT_TRUE(got->underage);
  EXPECT_TRUE(lb.isSignedIn());
}

// One object goes through three states: sign-in fails, then reports fail, then both work. The same
// report of 100 to "board" gives false, false and true in turn, so the switches take effect
// between calls on a live object.
TEST(SimLeaderboard, ConfiguredFailuresReachTheCallbacks) {
  MainQueue q;
  StdLog log;
  SimLeaderboard lb(q, log, "");
  lb.setSignInFails(true);
  std::optional<LeaderboardSignIn> got;
  lb.signIn([&](const LeaderboardSignIn& r) { got = r; }, alwaysAlive());
  q.drain();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->success);
  EXPECT_TRUE(got->userName.empty());
  EXPECT_FALSE(lb.isSignedIn());
  // Not signed in: a report fails and keeps nothing.
  EXPECT_EQ(report(lb, q, "board", 100), false);
  EXPECT_FALSE(lb.best("board"));
  lb.setSignInFails(false);
  // A null callback is accepted. The sign-in has to succeed here, or the next report would fail
  // for being signed out and prove nothing about setReportFails().
  lb.signIn(nullptr, alwaysAlive());
  lb.setReportFails(true);
  EXPECT_EQ(report(lb, q, "board", 100), false);
  EXPECT_FALSE(lb.best("board"));
  lb.setReportFails(false);
  EXPECT_EQ(report(lb, q, "board", 100), true);
  EXPECT_EQ(report(lb, q, "", 100), false);  // no board name
}

// Two objects on one directory play two launches. For the ranking board, 500 is the first best,
// 300 is accepted but leaves 500 in place, and 900 replaces it.
TEST(SimLeaderboard, KeepsTheBestScorePerBoardAcrossLaunches) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  {
    SimLeaderboard lb(q, log, dir.path());
    lb.signIn(nullptr, alwaysAlive());
    EXPECT_EQ(report(lb, q, "vexomirranking", 500), true);
    EXPECT_EQ(report(lb, q, "vexomirranking", 300), true);  // taken, but not a best
    // The first score of a board counts even below zero. A best that started from 0 would lose
    // this -20.
    EXPECT_EQ(report(lb, q, "other", -20), true);
    EXPECT_EQ(lb.best("vexomirranking"), 500);
    EXPECT_EQ(report(lb, q, "vexomirranking", 900), true);
    EXPECT_EQ(lb.best("vexomirranking"), 900);
  }
  const auto j = nlohmann::json::parse(sdktest::slurp(dir.file(SimLeaderboard::kFileName)));
  EXPECT_EQ(j["boards"]["vexomirranking"]["best"], 900);
  EXPECT_EQ(j["boards"]["other"]["best"], -20);
  EXPECT_FALSE(sdktest::exists(dir.file("leaderboard.json.tmp")));
  // This object never signs in, so best() has to answer from the loaded file alone.
  SimLeaderboard again(q, log, dir.path());
  EXPECT_EQ(again.best("vexomirranking"), 900);
  EXPECT_EQ(again.best("other"), -20);
  // The log served both objects. Its being empty also shows that starting without a file is not
  // reported as damage.
  EXPECT_TRUE(log.lines().empty());
}

TEST(SimLeaderboard, ADamagedFileIsMovedAsideWithOneLineNotOverwritten) {
  // The three texts fail at different depths: the first is not complete JSON, the second is valid
  // JSON but an array at the top, and the third has the right shape with a string where the score
  // belongs.
  const char* damaged[] = {
      "{\"boards\": {\"vexomirranking\": {\"best\": 12",  // cut short
      "[1, 2, 3]",
      "{\"boards\": {\"vexomirranking\": {\"best\": \"a lot\"}}}",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    ScratchDir dir;
    sdktest::spit(dir.file(SimLeaderboard::kFileName), text);
    MainQueue q;
    StdLog log;
    SimLeaderboard lb(q, log, dir.path());
    // Exactly one line is required before the checks below index into the log.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("leaderboard.json"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("moved to"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(sdktest::slurp(dir.file("leaderboard.json.damaged")), text);
    EXPECT_TRUE(lb.boards().empty());
    lb.signIn(nullptr, alwaysAlive());
    EXPECT_EQ(report(lb, q, "vexomirranking", 5), true);
    // The report above gave the store something new to save. The moved file must still hold the
    // old bytes afterwards.
    EXPECT_EQ(sdktest::slurp(dir.file("leaderboard.json.damaged")), text);
  }
}

// Both reports succeed although neither can be saved, and the log still ends with one line, so the
// trouble is told once and not once per report.
TEST(SimLeaderboard, AnUnusableDirectoryGivesOneLogLineAndKeepsScoresInMemory) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  SimLeaderboard lb(q, log, dir.unusable());
  lb.signIn(nullptr, alwaysAlive());
  EXPECT_EQ(report(lb, q, "b", 1), true);
  EXPECT_EQ(report(lb, q, "b", 2), true);
  EXPECT_EQ(lb.best("b"), 2);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("leaderboard: cannot"), std::string::npos) << log.lines()[0];
}

// The alive check passes when the request is made and fails by the time of the drain. Were it
// asked only at the call, calls would end as 1.
TEST(SimLeaderboard, ACallbackOfAGoneRequesterIsNotCalled) {
  MainQueue q;
  StdLog log;
  SimLeaderboard lb(q, log, "");
  bool alive = true;
  int calls = 0;
  lb.signIn([&](const LeaderboardSignIn&) { ++calls; }, [&] { return alive; });
  alive = false;  // the scene was reloaded before the drain
  q.drain();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(lb.isSignedIn());  // the sign-in itself still happened
}

}  // namespace
}  // namespace bv
