// The game process: every engine service and simulated SDK, the World, and
// the game scene registered on it. The play and replay commands (and the
// window) run frames on it; tests build one on a scratch data directory.
//
// Ownership: the host owns physics, the store, the SDKs and the World, and
// destroys the World first so that destruction hooks still reach the rest.
// A data directory that cannot be made is no reason to refuse a game: the
// host then runs on a memory store and says once that progress is not saved.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "core/World.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/platform/HeadlessDriver.h"
#include "engine/sdk/SdkSet.h"
#include "engine/store/SqliteStore.h"

namespace bv {

struct SceneData;

struct HostOptions {
  std::string dataDir;       // where settings.db and the other files live (made if missing)
  std::string scenePath;     // empty: the shipped game scene
  std::string adsSpec;       // the simulated ad SDK's settings text
  uint64_t adSeed = 1;
  bool fixedClock = false;   // a settable clock (replays, tests)
  int64_t clockUtcSeconds = 0;  // with fixedClock: the start instant (0 = the default)
  bool quietLog = false;     // the debug log goes nowhere (kept for tests)
};

class GameHost {
 public:
  // Builds everything; on failure returns null with one line in `error` and
  // the process exit code in `exitCode` (2 bad options, 3 bad scene data).
  // A store or data directory that cannot be used is not a failure: see
  // storeMessage().
  static std::unique_ptr<GameHost> create(const HostOptions& o, std::string& error, int& exitCode);
  // create() for a command: the failure line, or the store's line, goes to
  // `err` prefixed with the program name.
  static std::unique_ptr<GameHost> createReporting(const HostOptions& o, std::ostream& err, int& exitCode);
  ~GameHost();

  World& world() { return *world_; }
  SdkSet& sdk() { return *sdk_; }
  ISettingsStore& store() { return *store_; }
  HeadlessDriver& driver() { return *driver_; }
  const SceneData& scene() const { return *scene_; }
  // Empty when the data directory could not be made (nothing is written then).
  const std::string& dataDir() const { return dataDir_; }
  // One line about the store when it had to be moved aside or runs in memory.
  const std::string& storeMessage() const { return storeMessage_; }

  // With a fixed clock: the instant it started at, UTC seconds.
  int64_t clockStart() const { return clockStart_; }

  // Loads "GameScene" now (the first load of the process).
  void startGame();

 private:
  GameHost() = default;
  std::unique_ptr<IPhysics> physics_;
  std::unique_ptr<ISettingsStore> store_;  // SQLite, or memory when there is no data directory
  std::unique_ptr<World> world_;
  std::unique_ptr<SdkSet> sdk_;
  std::unique_ptr<HeadlessDriver> driver_;
  std::shared_ptr<const SceneData> scene_;
  std::string storeMessage_;
  std::string dataDir_;
  int64_t clockStart_ = 0;
  double clockSeconds_ = 0;
};

}  // namespace bv
