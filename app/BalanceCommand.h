// `brisvane balance`: the difficulty report. Plays autopilot runs over a
// range of levels and seeds in child processes of this same executable
// (`play --headless --autopilot --json`), each in a fresh data directory,
// and writes per-level results next to the scene's difficulty inputs.
//
// Data flow: runBalance starts up to `jobs` children at once, reads each
// child's JSON lines from a pipe (its standard error goes to a file in its
// data directory), and hands the lines to BalanceReport, which aggregates
// and writes balance.csv, balance.json and balance.svg. With auto upgrades a
// child is a campaign: one data directory per seed, levels from 1 upwards,
// the autopilot buying upgrades before each run; the child is stopped once
// it cleared the last level or gave up on one.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace bv {

struct CommandLine;

struct BalanceOptions {
  int firstLevel = 1, lastLevel = 50;
  int seeds = 20;                 // seeds 1..seeds
  int jobs = 0;                   // children at once; 0: one per core
  bool autoUpgrade = false;       // campaigns that spend gold on upgrades
  int tries = 10;                 // runs at one level before a campaign gives up
  std::string outDir = "balance-out";
  double maxSeconds = 600;        // game-time cap per run
  std::string scenePath;          // empty: the shipped scene
  std::string exe;                // what the children run; empty: this executable
  bool progressInPlace = false;   // rewrite the progress line with \r (a terminal)
};

// "A-B" or "A" as a level range; false with one line in `error` otherwise.
bool parseLevelRange(const std::string& text, int& first, int& last, std::string& error);

// Plays, reports and writes the files. Returns the exit code: 0 done, 1 a
// run or a file failed (the report still names every run), 2 bad options,
// 3 bad scene data.
int runBalance(const BalanceOptions& o, std::ostream& out, std::ostream& err);

// Adds `balance` to the command line.
void registerBalanceCommand(CLI::App& app, CommandLine& cli);

}  // namespace bv
