// Headless play: runs of the game scene one after another, driven by the
// autopilot or by a recording, with one report line per run.
//
// A run is one load of the scene. It ends when the game end has run (the
// result panel is up and the UI manager did its game end), or at the game
// time cap (a timeout: the scene is reloaded without a game end). After a
// result the autopilot presses next level when cleared, retry otherwise, so
// the scene reloads as it does for a player.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "core/Input.h"

namespace bv {

class GameHost;

struct RunReport {
  int run = 0;
  int level = 0;
  std::string mode;    // "level" or "endless"
  std::string result;  // "cleared", "crashed" or "timeout"
  int score = 0;       // final, after game end
  int distanceScore = 0;
  int goldBefore = 0, goldAfter = 0;
  int bestScore = 0;
  bool newBest = false;
  int continues = 0;
  int nearPasses = 0, pickups = 0, hits = 0;
  uint64_t frames = 0;
  double gameSeconds = 0;
};

std::string toJsonLine(const RunReport& r);
std::string toTextLine(const RunReport& r);

// What a recording holds: the options, the store at the start, and every
// frame's pointer plus the buttons pressed.
struct Recording {
  struct Frame {
    bool down = false;
    float x = 0, y = 0;
    std::vector<std::string> presses;  // button object paths
  };
  int level = 0;      // 0: as stored
  bool endless = false;
  int runs = 1;
  uint64_t seed = 0;
  double maxSeconds = 600;
  std::string adsSpec;
  int64_t clockStart = 0;  // UTC seconds the game clock started at
  std::vector<std::pair<std::string, int>> store;
  std::vector<Frame> frames;
  std::vector<std::string> reports;  // the JSON lines the recorded run printed
};

struct SessionOptions {
  int level = 0;  // > 0: write "Level" = level before the first run
  bool endless = false;
  int runs = 1;
  std::optional<uint64_t> seed;
  double maxSeconds = 600;
  AutopilotOptions pilot;
  bool json = false;
  std::string adsSpec;
  std::string recordPath;  // save input and starting state here
  int64_t clockStart = 0;  // recorded with the run
  const Recording* replay = nullptr;  // play this instead of the autopilot
};

// Plays the runs; prints one line per run on `out`. Returns the exit code.
int playHeadless(GameHost& host, const SessionOptions& o, std::ostream& out, std::ostream& err,
                 std::vector<RunReport>* reports = nullptr);

bool saveRecording(const Recording& r, const std::string& path, std::string& error);
bool loadRecording(const std::string& path, Recording& r, std::string& error);

// The path of an object from its root ("Canvas/ResultUI/RetryButton").
std::string objectPath(const class GameObject* o);

}  // namespace bv
