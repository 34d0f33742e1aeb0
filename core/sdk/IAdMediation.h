// The ad mediation SDK: one service that fills interstitial, rewarded and
// banner ad units from many networks.
//
// Data flow: the game sets the SDK key, initialises, registers its handlers,
// then asks per ad unit whether an ad is ready, loads and shows. Everything
// the service has to say comes back as events: later, on the main thread
// (through the MainQueue), never inside the call that caused them, in the
// order they happened, and only to handlers whose `alive` still answers true.
// A handler whose `alive` answers false once is forgotten.
//
// An ad unit id names one unit of one format; the same text used for an
// interstitial and a rewarded unit names two units. A shown ad is used up:
// the unit reports not ready until it is loaded again. For a rewarded ad the
// reward event and the hidden (closed) event may come in either order, in
// one frame or in different frames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/sdk/AliveFn.h"

namespace bv {

enum class AdFormat : uint8_t { Interstitial, Rewarded, Banner };

enum class BannerPosition : uint8_t {
  TopLeft,
  TopCenter,
  TopRight,
  Centered,
  CenterLeft,
  CenterRight,
  BottomLeft,
  BottomCenter,
  BottomRight,
};

enum class AdEventKind : uint8_t {
  // interstitial
  InterstitialLoaded,
  InterstitialLoadFailed,     // error
  InterstitialDisplayed,
  InterstitialDisplayFailed,  // error
  InterstitialClicked,
  InterstitialHidden,
  // rewarded
  RewardedLoaded,
  RewardedLoadFailed,     // error
  RewardedDisplayed,
  RewardedDisplayFailed,  // error
  RewardedClicked,
  RewardedRevenuePaid,
  RewardedHidden,
  RewardedReceivedReward,  // reward
  // banner
  BannerLoaded,
  BannerLoadFailed,  // error
  BannerClicked,
  BannerRevenuePaid,
  BannerExpanded,
  BannerCollapsed,
};
constexpr int kAdEventKindCount = static_cast<int>(AdEventKind::BannerCollapsed) + 1;

enum class AdErrorCode : int32_t {
  None = 0,
  LoadFailed = 1,      // the network request failed
  NotInitialized = 2,  // the SDK never finished initialising (no SDK key)
  InvalidAdUnit = 3,   // empty ad unit id
  NotReady = 4,        // show asked for a unit with no loaded ad
  AlreadyShowing = 5,  // show asked while another full-screen ad is up
  DisplayFailed = 6,   // the loaded ad could not be shown
  NoFill = 204,        // no network had an ad for the request
};

struct AdError {
  AdErrorCode code = AdErrorCode::None;
  std::string message;
};

// About the ad an event concerns.
struct AdInfo {
  std::string networkName;  // the network that filled the unit
  std::string placement;    // as given to show, else empty
  double revenue = 0.0;     // of this impression, in dollars; 0 when unknown
};

struct AdReward {
  std::string label;
  int amount = 0;
};

struct AdEvent {
  AdEventKind kind = AdEventKind::InterstitialLoaded;
  std::string adUnitId;
  AdInfo info;      // loaded, displayed, clicked, hidden, revenue, reward, banner events
  AdError error;    // load failed and display failed events
  AdReward reward;  // the reward event
};

using AdEventHandler = std::function<void(const AdEvent&)>;

class IAdMediation {
 public:
  virtual ~IAdMediation() = default;

  // The account's key; kept by the SDK, never logged or shown.
  virtual void setSdkKey(const std::string& key) = 0;
  // Starts the SDK (no list of ad units); repeats are harmless. Completion
  // comes later as the initialised event. Loads asked before that wait for it.
  virtual void initialize() = 0;
  virtual bool isInitialized() const = 0;
  virtual void addInitializedHandler(std::function<void()> handler, AliveFn alive) = 0;
  // Registers a handler for one event kind; several per kind are called in
  // registration order.
  virtual void addHandler(AdEventKind kind, AdEventHandler handler, AliveFn alive) = 0;

  virtual bool isInterstitialReady(const std::string& adUnitId) const = 0;
  virtual void loadInterstitial(const std::string& adUnitId) = 0;
  // Placement and custom data may be empty.
  virtual void showInterstitial(const std::string& adUnitId, const std::string& placement,
                                const std::string& customData) = 0;

  virtual bool isRewardedReady(const std::string& adUnitId) const = 0;
  virtual void loadRewarded(const std::string& adUnitId) = 0;
  virtual void showRewarded(const std::string& adUnitId, const std::string& placement,
                            const std::string& customData) = 0;

  // Creates the banner of a unit at a screen position; it loads by itself.
  virtual void createBanner(const std::string& adUnitId, BannerPosition position) = 0;
};

}  // namespace bv
