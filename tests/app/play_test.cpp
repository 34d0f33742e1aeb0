// Headless play of the real game scene: run reports against the store,
// determinism, recordings and bad arguments.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameHost.h"
#include "app/PlayCommand.h"
#include "app/PlaySession.h"
#include "app/support/CommandRun.h"
#include "common/ScratchDir.h"
#include "engine/store/SqliteStore.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

using test::ScratchDir;

// Keeps the raw text beside the parsed runs, so a test can compare two commands' whole output as
// well as single fields.
struct Outcome {
  int code = 0;
  std::string out, err;
  std::vector<nlohmann::json> runs;
};

// Runs `brisvane ARGS...` in-process, as main does, and reads its run lines.
Outcome brisvane(std::vector<std::string> args) {
  test::CommandOutcome c = test::runCommand(std::move(args), registerPlayCommand);
  Outcome o{c.code, c.out, c.err, {}};
  std::istringstream lines(o.out);
  // Only lines that open with a brace are parsed, so other output is skipped here but stays in
  // out. A malformed line that opens with one makes parse throw, which fails the test.
  for (std::string l; std::getline(lines, l);)
    if (!l.empty() && l[0] == '{') o.runs.push_back(nlohmann::json::parse(l));
  return o;
}

// Opens the store afresh on each call, so it sees what a finished command left on disk. Callers
// pass -1 as the fallback, a value that stands apart from any real amount or level.
int storedInt(const fs::path& dir, const std::string& key, int fallback) {
  auto opened = SqliteStore::open((dir / "settings.db").string());
  return opened.store->get(key, fallback);
}

TEST(PlayTest, TenRunsCarryGoldLevelAndBestScoreFromRunToRun) {
  ScratchDir d;
  Outcome o = brisvane({"play", "--headless", "--autopilot", "--runs", "10", "--json", "--seed", "3",
                        "--max-seconds", "300", "--data", d.path()});
  ASSERT_EQ(o.code, 0) << o.err;
  // Must stop the test here on a wrong count, because the code below indexes the runs and calls
  // back().
  ASSERT_EQ(o.runs.size(), 10u) << o.out;
  int best = 0;
  for (size_t i = 0; i < o.runs.size(); ++i) {
    const auto& r = o.runs[i];
    SCOPED_TRACE("run " + std::to_string(i + 1) + ": " + r.dump());
    EXPECT_EQ(r["run"].get<int>(), static_cast<int>(i + 1));
    if (i == 0) {
      EXPECT_EQ(r["gold_before"].get<int>(), 200);  // a fresh install
      EXPECT_EQ(r["level"].get<int>(), 1);
    } else {
      const auto& prev = o.runs[i - 1];
      EXPECT_EQ(r["gold_before"], prev["gold_after"]);
      // A clear raises the level by one; anything else keeps it.
      int expectLevel = prev["level"].get<int>() + (prev["result"] == "cleared" ? 1 : 0);
      EXPECT_EQ(r["level"].get<int>(), expectLevel);
    }
    // A timed-out run is held only to the carry-over checks above; its score does not enter best.
    if (r["result"] == "timeout") continue;
    // Gold after = before + 10 per gold item and near pass + the final score
    // - what gold continues cost. Speed-ups pay nothing, so count gold items
    // as at most the pickups.
    const int gained = r["gold_after"].get<int>() - r["gold_before"].get<int>();
    const int fromScore = r["score"].get<int>();
    const int fromEvents = gained - fromScore;
    // The lower bound takes no pickup as gold and every continue as paid in gold; the upper bound
    // takes every pickup as gold and no continue as paid. With 4 near passes, 3 pickups and 1
    // continue, fromEvents must lie between 40 - 100 = -60 and 10 * (4 + 3) = 70.
    EXPECT_GE(fromEvents, 10 * r["near_passes"].get<int>() - 100 * r["continues"].get<int>());
    EXPECT_LE(fromEvents, 10 * (r["near_passes"].get<int>() + r["pickups"].get<int>()));
    // Holds for a net loss too, since % keeps the sign of the left side: -60 % 10 is 0.
    EXPECT_EQ(fromEvents % 10, 0);
    // The best score is the best final score so far.
    best = std::max(best, r["score"].get<int>());
    EXPECT_EQ(r["best_score"].get<int>(), best);
    // A tie is no new best: after runs of 500 and 500, the second equals best, but the previous
    // best is not below it. A first run that scores 0 is none either.
    EXPECT_EQ(r["new_best"].get<bool>(), r["score"].get<int>() == best && r["score"].get<int>() > 0 &&
                                             (i == 0 || o.runs[i - 1]["best_score"].get<int>() < best));
  }
  const auto& last = o.runs.back();
  EXPECT_EQ(storedInt(d.path(), "Gold", -1), last["gold_after"].get<int>());
  EXPECT_EQ(storedInt(d.path(), "BestScore2", -1), last["best_score"].get<int>());
  // The report gives the level that was played, the store the one to play next: a last run cleared
  // at level 4 leaves 5.
  const int expectLevel = last["level"].get<int>() + (last["result"] == "cleared" ? 1 : 0);
  EXPECT_EQ(storedInt(d.path(), "Level", -1), expectLevel);
}

TEST(PlayTest, SameSeedAndOptionsGiveTheSameRunsAndAReplayEndsTheSame) {
  // Each command gets its own directory, because gold, level and best score left by one would
  // change the reports of the next.
  ScratchDir a, b, c;
  const fs::path rec = fs::path(a.path()) / "run.rec";
  std::vector<std::string> common = {"play", "--headless", "--autopilot", "--runs", "2", "--json",
                                     "--seed", "11", "--level", "3", "--max-seconds", "120"};
  // Copies the common arguments on each call, so the two commands differ only in data directory
  // and extras.
  auto withData = [&](const ScratchDir& d, std::vector<std::string> extra) {
    auto v = common;
    v.insert(v.end(), {"--data", d.path()});
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  Outcome first = brisvane(withData(a, {"--record", rec.string()}));
  Outcome second = brisvane(withData(b, {}));
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(first.runs.size(), 2u);
  EXPECT_EQ(first.out, second.out);
  ASSERT_TRUE(fs::exists(rec));
  // Passes no seed, level or run count, so equal output shows that these come from the recording.
  Outcome replay = brisvane({"replay", rec.string(), "--json", "--data", c.path()});
  EXPECT_EQ(replay.code, 0) << replay.err;
  EXPECT_EQ(replay.out, first.out);

  // Without --data a replay plays in a scratch directory: the player's own
  // store (here the one run b wrote, found through XDG_DATA_HOME) is untouched.
  ScratchDir home;
  const fs::path own = fs::path(home.path()) / "brisvane";
  // Moves the whole directory, so the store is no longer found under b.path() after this.
  fs::rename(b.path(), own);
  const int goldBefore = storedInt(own, "Gold", -1);
  const int levelBefore = storedInt(own, "Level", -1);
  // Proves the store was found at its new place; otherwise the checks at the end could pass by
  // comparing -1 with -1.
  ASSERT_GE(goldBefore, 0);
  const char* oldXdg = getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the text getenv points to. Afterwards oldXdg is only
  // tested for null, which tells an unset variable from an empty one.
  const std::string keep = oldXdg ? oldXdg : "";
  // The command runs in this process, so the change would reach later tests if it were not undone
  // right after the call.
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  Outcome plain = brisvane({"replay", rec.string(), "--json"});
  if (oldXdg)
    setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(plain.out, first.out);
  EXPECT_EQ(storedInt(own, "Gold", -1), goldBefore);
  EXPECT_EQ(storedInt(own, "Level", -1), levelBefore);
}

TEST(PlayTest, BadArgumentsGiveOneLineAndCodeTwo) {
  ScratchDir d;
  const std::string data = d.path();
  struct Case {
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {{"play", "--headless", "--autopilot", "--runs", "0", "--data", data}},
      {{"play", "--headless", "--autopilot", "--continue", "maybe", "--data", data}},
      {{"play", "--headless", "--autopilot", "--level", "-3", "--data", data}},
      {{"play", "--headless", "--autopilot", "--ads", "fill=2", "--data", data}},
      {{"play", "--headless", "--data", data}},
      {{"play", "--headless", "--autopilot", "--scene", (fs::path(d.path()) / "missing.json").string(), "--data", data}},
      {{"replay", (fs::path(d.path()) / "missing.rec").string(), "--data", data}},
  };
  for (const Case& c : cases) {
    Outcome o = brisvane(c.args);
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(o.code, 2);
    // Counts newlines, so a message without a trailing one also passes.
    EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 1);
  }
}

TEST(PlayTest, ABadSceneFileStopsWithCodeThreeAndNamesTheField) {
  ScratchDir d;
  const fs::path bad = fs::path(d.path()) / "bad.json";
  {
    std::ifstream in(BRISVANE_SCENE_FILE);
    std::stringstream s;
    s << in.rdbuf();
    // The last argument lets the parser skip comments in the scene file; dump then writes plain
    // JSON without them.
    nlohmann::json j = nlohmann::json::parse(s.str(), nullptr, true, true);
    // Break one value the game divides by.
    j["StageManager"]["courseUnit"] = 0;
    // The stream closes at the end of this block, which flushes the file before the command reads
    // it.
    std::ofstream out(bad);
    out << j.dump();
  }
  Outcome o = brisvane({"play", "--headless", "--autopilot", "--scene", bad.string(), "--data", d.path()});
  EXPECT_EQ(o.code, 3);
  EXPECT_NE(o.err.find("courseUnit"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(fs::path(d.path()) / "settings.db")) << "nothing is written before the scene is known to be good";
}

}  // namespace
}  // namespace bv

TEST(PlayTest, RunSummaryNamesTheModeOnlyWhenItIsNotPlain) {
  bv::RunReport r;
  r.run = 2;
  r.level = 30;
  r.result = "timeout";
  r.goldBefore = 100;
  r.goldAfter = 90;
  r.frames = 60;
  r.gameSeconds = 1.04;
  const struct {
    const char* mode;
    const char* start;
  } cases[] = {{"level", "run 2: level 30 timeout, score 0"}, {"endless", "run 2: endless level 30 timeout, score 0"}};
  for (const auto& c : cases) {
    r.mode = c.mode;
    const std::string line = bv::toTextLine(r);
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(line.rfind(c.start, 0), 0u) << line;
    EXPECT_NE(line.find("gold 100 -> 90"), std::string::npos) << line;
  }
}
