// The analytics SDK: start-up, progression events and ad events.
//
// Fire and forget: nothing comes back except the ad-impression data that
// other ad networks may forward, delivered to registered handlers later on
// the main thread (through the MainQueue) while `alive` answers true.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/sdk/AliveFn.h"

namespace bv {

enum class ProgressionStatus : uint8_t { Start, Complete, Fail };

// What happened to an ad; the game reports showings only.
enum class AnalyticsAdAction : uint8_t { Show };

enum class AnalyticsAdType : uint8_t { Interstitial, RewardedVideo };

// Impression data of one shown ad as another ad network reports it.
struct AdImpression {
  std::string network;  // the reporting network
  std::string data;     // its payload, passed through unread
};

class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  // Starts the SDK; calling it again is harmless.
  virtual void initialize() = 0;
  virtual void progressionEvent(ProgressionStatus status, const std::string& name, int value) = 0;
  virtual void adEvent(AnalyticsAdAction action, AnalyticsAdType type, const std::string& network,
                       const std::string& placement) = 0;
  virtual void addImpressionHandler(std::function<void(const AdImpression&)> handler, AliveFn alive) = 0;
};

inline const char* toString(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  return "?";
}

inline const char* toString(AnalyticsAdAction a) {
  switch (a) {
    case AnalyticsAdAction::Show: return "show";
  }
  return "?";
}

inline const char* toString(AnalyticsAdType t) {
  switch (t) {
    case AnalyticsAdType::Interstitial: return "interstitial";
    case AnalyticsAdType::RewardedVideo: return "rewarded_video";
  }
  return "?";
}

}  // namespace bv
