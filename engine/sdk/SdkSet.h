// One of each simulated SDK, for the game process and for tests.
//
// Built from the player's data directory (empty: memory only) and the
// World's MainQueue; owns the log, the clock and every simulator, and lives
// as long as the process, across scene loads. The game sees only the core
// interfaces; the frame driver calls advance() once per frame with the real
// frame time, before the queue is drained; tests reach the simulators'
// controls through the sim...() accessors.
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "core/MainQueue.h"
#include "engine/sdk/AdSimSettings.h"
#include "engine/sdk/FixedClock.h"
#include "engine/sdk/SimAdMediation.h"
#include "engine/sdk/SimAnalytics.h"
#include "engine/sdk/SimAttribution.h"
#include "engine/sdk/SimLeaderboard.h"
#include "engine/sdk/SimNotifications.h"
#include "engine/sdk/SimScreenCapture.h"
#include "engine/sdk/SimSocial.h"
#include "engine/sdk/SimStoreReview.h"
#include "engine/sdk/SimVibration.h"
#include "engine/sdk/StdLog.h"
#include "engine/sdk/SystemClock.h"

namespace bv {

struct SdkSetOptions {
  AdSimSettings ads;
  uint64_t adSeed = 1;                // the ad simulator's own random generator
  std::ostream* logTo = &std::cout;   // null: nowhere
  bool keepLogLines = false;          // keep every log line for tests
  bool fixedClock = false;            // a FixedClock instead of the system clock
};

class SdkSet {
 public:
  SdkSet(const std::string& dataDir, MainQueue& queue, const SdkSetOptions& options = {});
  SdkSet(const SdkSet&) = delete;
  SdkSet& operator=(const SdkSet&) = delete;

  ILog& log() { return *log_; }
  IClock& clock() { return options_.fixedClock ? static_cast<IClock&>(fixedClock_) : systemClock_; }
  ILeaderboard& leaderboard() { return leaderboard_; }
  IAnalytics& analytics() { return analytics_; }
  IAdMediation& ads() { return ads_; }
  ISocial& social() { return social_; }
  IStoreReview& storeReview() { return storeReview_; }
  IAttribution& attribution() { return attribution_; }
  INotifications& notifications() { return notifications_; }
  IVibration& vibration() { return vibration_; }
  // The headless capture unless a renderer took over.
  IScreenCapture& screenCapture() { return capture_ ? *capture_ : simCapture_; }
  // The window renderer's capture; it must outlive its use here.
  void useScreenCapture(IScreenCapture& capture) { capture_ = &capture; }

  // One frame of real time, in seconds.
  void advance(float realSeconds) { ads_.advance(realSeconds); }

  StdLog& simLog() { return *log_; }
  FixedClock& fixedClock() { return fixedClock_; }  // read by clock() only with options.fixedClock
  SimLeaderboard& simLeaderboard() { return leaderboard_; }
  SimAnalytics& simAnalytics() { return analytics_; }
  SimAdMediation& simAds() { return ads_; }
  SimSocial& simSocial() { return social_; }
  SimStoreReview& simStoreReview() { return storeReview_; }
  SimAttribution& simAttribution() { return attribution_; }
  SimNotifications& simNotifications() { return notifications_; }
  SimVibration& simVibration() { return vibration_; }
  SimScreenCapture& simScreenCapture() { return simCapture_; }

 private:
  SdkSetOptions options_;
  std::unique_ptr<StdLog> log_;
  SystemClock systemClock_;
  FixedClock fixedClock_;
  SimLeaderboard leaderboard_;
  SimAnalytics analytics_;
  SimAdMediation ads_;
  SimSocial social_;
  SimStoreReview storeReview_;
  SimAttribution attribution_;
  SimNotifications notifications_;
  SimVibration vibration_;
  SimScreenCapture simCapture_;
  IScreenCapture* capture_ = nullptr;
};

}  // namespace bv
