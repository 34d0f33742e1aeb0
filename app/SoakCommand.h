// `brisvane soak`: hours of endless play at full speed, headless, by the
// autopilot, watching for what only a long run shows: counts and memory
// that keep growing, a pose that stops being a number, a crash, a stall.
//
// The command runs the game in a child process (superviseSoak) so that a
// crash or a stall is still reported in one plain line; runSoak is the game
// side and also runs in-process for tests. Both print one line per sample
// and a final verdict line; exit code 0 passed, 1 a problem, 2 bad arguments.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/SoakProbe.h"

namespace CLI {
class App;
}

namespace bv {

struct CommandLine;
class World;

struct SoakOptions {
  double gameSeconds = 2 * 3600;  // length in game time (frames x frame time)
  uint64_t seed = 1;
  double sampleSeconds = 10;      // game seconds between samples
  std::string dataDir;            // the player's files for the soak (made if missing)
  bool json = false;              // samples and verdict as JSON lines
  // Called after every frame with the frame's index; tests plant faults here.
  std::function<void(World&, uint64_t frame)> afterFrame;
};

// Where the game side stands, shared with the supervising process.
struct SoakProgress {
  std::atomic<uint64_t> frames{0};
  std::atomic<double> gameSeconds{0};
  std::atomic<int> runs{0};
};

struct SoakReport {
  std::vector<SoakSample> samples;
  SoakVerdict verdict;
  int runs = 0;
  double gameSeconds = 0;
};

// Plays the soak here; prints the samples and the verdict on `out` and the
// problem on `err`. Returns the exit code.
int runSoak(const SoakOptions& o, std::ostream& out, std::ostream& err, SoakReport* report = nullptr,
            SoakProgress* progress = nullptr);

// Runs `body` in a child process and passes its output on. A child that
// dies of a signal, or finishes no frame for `stallSeconds` of wall time
// (then it is killed), gives a failed verdict line on `out` naming where
// the game was, and the problem on `err`.
int superviseSoak(const std::function<int(std::ostream& out, std::ostream& err, SoakProgress& progress)>& body,
                  double stallSeconds, bool json, std::ostream& out, std::ostream& err);

void registerSoakCommand(CLI::App& app, CommandLine& cli);

}  // namespace bv
