// The difficulty report of `brisvane balance`: run lines in, one row per
// level out, and the files made from the rows.
//
// Data flow: the balance command hands every JSON line a child printed to
// parseRunLine and keeps what it returns, plus one RunFailure per child that
// failed; summarize() folds both into a LevelRow for every level of the
// range (a level nobody reached still gets its row, with no rates). The
// difficulty inputs come from the scene data through the game's own stage
// and upgrade code (difficultyAt). The writers below only format text;
// writeReportFiles is the one function here that touches the disk.
#pragma once

#include <string>
#include <vector>

namespace bv {

struct SceneData;

// One finished run, as a child reported it.
struct RunRecord {
  int seed = 0;
  int level = 0;
  std::string result;  // "cleared", "crashed" or "timeout"
  int score = 0;
  int goldBefore = 0, goldAfter = 0;
  int continues = 0, hits = 0, nearPasses = 0;
  double gameSeconds = 0;
};

// A child that failed or printed nothing usable, at the level it was on.
struct RunFailure {
  int level = 0;
  int seed = 0;
  std::string message;  // one line
};

// Reads one line of `play --json`; false with one line in `error` when it is
// not a run report (not JSON, a field missing or of the wrong type, an
// unknown result).
bool parseRunLine(const std::string& line, int seed, RunRecord& out, std::string& error);

// What the runs at one level came to. Rates and means are NaN with no runs.
struct LevelRow {
  int level = 0;
  int runs = 0;     // finished runs, retries included
  int errors = 0;   // failed children at this level
  int stopped = 0;  // campaigns that gave up here (--upgrades auto)
  int cleared = 0, crashed = 0, timedOut = 0;
  double clearRate = 0, crashRate = 0, timeoutRate = 0;  // shares of runs, 0..1
  double scoreMean = 0, scoreSd = 0;  // final score; sample standard deviation
  double goldMean = 0;                // gold_after - gold_before
  double secondsMean = 0;             // run length, game seconds
  double continuesMean = 0, hitsMean = 0, nearPassesMean = 0;
};

// One row per level in [firstLevel, lastLevel]; runs and failures outside
// the range are left out. `stoppedAt` lists, per campaign that gave up, the
// level it gave up at.
std::vector<LevelRow> summarize(const std::vector<RunRecord>& runs, const std::vector<RunFailure>& failures,
                                const std::vector<int>& stoppedAt, int firstLevel, int lastLevel);

// What the scene data makes of one level: the numbers that set how hard it is.
struct DifficultyInputs {
  int level = 0;
  float levelRatio = 0;            // difficulty ratio in play, 0..1
  float levelLength = 0;           // start to end line, world units
  float segmentMin = 0, segmentMax = 0;        // one stretch of road, after rounding to the tile, units
  float trafficGapMin = 0, trafficGapMax = 0;  // gap between two traffic rows, units
  int labelMin = 0, labelMax = 0;  // numbers on + and - labels (x and / carry 2 or 3)
  std::string course;              // the segment course of the level
  int crossings = 0;               // crossing courses that may appear
};

// The inputs at `level` with the bounty upgrade at `bountyLevel` (1 on a
// fresh install). Uses the stage manager's and the upgrade shop's own
// functions on a probe that is never started.
DifficultyInputs difficultyAt(const SceneData& scene, int level, int bountyLevel = 1);

// How the report was made, for the JSON file and the picture's title.
struct BalanceSettings {
  int firstLevel = 1, lastLevel = 1;
  int seeds = 1;
  bool autoUpgrade = false;
  double maxSeconds = 600;
  int tries = 0;  // per level, with auto upgrades
};

std::string toCsv(const std::vector<LevelRow>& rows, const std::vector<DifficultyInputs>& inputs);
std::string toJson(const BalanceSettings& s, const std::vector<LevelRow>& rows,
                   const std::vector<DifficultyInputs>& inputs, const std::vector<RunFailure>& failures);
// Results (clear and crash rate, run length) and the inputs against level.
std::string toSvg(const BalanceSettings& s, const std::vector<LevelRow>& rows,
                  const std::vector<DifficultyInputs>& inputs);
// The compact table for the terminal.
std::string toTable(const std::vector<LevelRow>& rows);

// Writes balance.csv, balance.json and balance.svg into `dir` (which must
// exist); false with one line in `error` naming the file that failed.
bool writeReportFiles(const std::string& dir, const BalanceSettings& s, const std::vector<LevelRow>& rows,
                      const std::vector<DifficultyInputs>& inputs, const std::vector<RunFailure>& failures,
                      std::string& error);

}  // namespace bv
