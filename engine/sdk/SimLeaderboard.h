// A simulated platform leaderboard.
//
// The player starts signed out; signIn() signs in the configured user (or
// fails when told to). reportScore() needs a signed-in player and keeps the
// best score per board in leaderboard.json in the data directory, rewritten
// whole on every change. A damaged file is moved aside with one log line and
// the boards start empty. Completions go through the MainQueue.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/MainQueue.h"
#include "core/sdk/ILeaderboard.h"
#include "core/sdk/ILog.h"
#include "engine/sdk/DataFile.h"

namespace bv {

class SimLeaderboard final : public ILeaderboard {
 public:
  SimLeaderboard(MainQueue& queue, ILog& log, const std::string& dataDir);

  bool isSignedIn() const override { return signedIn_; }
  void signIn(std::function<void(const LeaderboardSignIn&)> done, AliveFn alive) override;
  void reportScore(const std::string& board, int64_t score, std::function<void(bool success)> done,
                   AliveFn alive) override;

  // The user a successful sign-in gives.
  void setUser(const std::string& name, const std::string& id, bool underage);
  void setSignInFails(bool fails) { signInFails_ = fails; }
  void setReportFails(bool fails) { reportFails_ = fails; }
  void signOut() { signedIn_ = false; }
  std::optional<int64_t> best(const std::string& board) const;
  const std::map<std::string, int64_t>& boards() const { return best_; }

  static constexpr const char* kFileName = "leaderboard.json";

 private:
  void load();
  void save();

  MainQueue& queue_;
  ILog& log_;
  DataFile file_;
  bool signedIn_ = false;
  bool signInFails_ = false;
  bool reportFails_ = false;
  LeaderboardSignIn user_{true, "Player", "sim-player-1", false};
  std::map<std::string, int64_t> best_;
};

}  // namespace bv
