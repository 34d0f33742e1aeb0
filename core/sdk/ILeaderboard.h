// The platform leaderboard: the local player's sign-in and score reports.
//
// Process-wide: the sign-in lives in the SDK and outlives scene loads.
// Completion callbacks arrive later on the main thread (through the
// MainQueue), never inside the call, and only while `alive` answers true.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/sdk/AliveFn.h"

namespace bv {

struct LeaderboardSignIn {
  bool success = false;
  std::string userName;  // empty on failure
  std::string userId;    // empty on failure
  bool underage = false;
};

class ILeaderboard {
 public:
  virtual ~ILeaderboard() = default;
  virtual bool isSignedIn() const = 0;
  // Signs the local player in; `done` gets the outcome.
  virtual void signIn(std::function<void(const LeaderboardSignIn&)> done, AliveFn alive) = 0;
  // Posts `score` to `board`; `done` gets true when the service took it.
  virtual void reportScore(const std::string& board, int64_t score, std::function<void(bool success)> done,
                           AliveFn alive) = 0;
};

}  // namespace bv
