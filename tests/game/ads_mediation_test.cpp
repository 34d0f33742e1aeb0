// The mediation adapter over the simulated mediation SDK: start-up, the SDK
// key, loads and their retries with growing delays on two counters, and the
// effect of every service callback on the flags the manager collects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "ads_support.h"
#include "core/World.h"

namespace bv {
namespace {

using test::AdScene;

// Runs the mediation adapter without a manager against the simulated SDK, whose behaviour each
// test picks with a settings string. Nothing collects the adapter's flags, so they build up until
// a test reads or clears them. The Retries fixture records load starts and failures in game time
// and compares the gaps between them with the expected delays. Both full-screen formats share this
// unit id, so load counts are always asked for by format as well.
constexpr const char* kUnit = "YOUR_AD_UNIT_ID";

// An adapter alone (no manager), so its flags stay up until a test reads them.
struct AdapterScene {
  test::GameWorld g;
  MediationAds* ads = nullptr;

  // The key is set after the component is added but before the first step, which is when the
  // adapter starts and needs it.
  explicit AdapterScene(const std::string& settings, const std::string& key = "test-sdk-key")
      : g(test::adOptions(settings)) {
    ads = g.w().createObject("Mediation")->addComponent<MediationAds>();
    ads->sdkKey = key;
  }
  SimAdMediation& sim() { return g.sdk->simAds(); }
  World& w() { return g.w(); }
  // One frame of `dt` seconds, with the SDK advanced first as the driver does.
  void step(float dt) {
    g.sdk->advance(dt);
    g.w().frame(dt);
  }
  // Tests the condition before each step and once more after the last, so a condition that already
  // holds costs no time. The defaults allow 3600 frames of 1/60 s, one minute of game time.
  template <class Pred>
  bool until(Pred pred, float dt = 1.0f / 60.0f, int maxFrames = 60 * 60) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      step(dt);
    }
    return pred();
  }
  void clearFlags() { ads->isADClosed = ads->isRewardSuccess = ads->isRewardFailed = false; }
};

struct Flags {
  bool closed, success, failed;
  bool operator==(const Flags&) const = default;
};
Flags flagsOf(const MediationAds& a) { return {a.isADClosed, a.isRewardSuccess, a.isRewardFailed}; }

TEST(MediationAds, StartRegistersHandlersAndRequestsBothLoadsAtOnce) {
  // Half a second of init is much longer than the single step below, so the load counts are read
  // while the SDK is still uninitialised.
  AdapterScene s("init=0.5,latency=0.5");
  s.step(1.0f / 60);  // on start
  // The sum is 15: one handler for initialisation, six for interstitials and eight for rewarded
  // ads.
  EXPECT_EQ(s.sim().handlerCount(), 1u + 6u + 8u) << "initialised + interstitial + rewarded handlers";
  EXPECT_FALSE(s.sim().isInitialized());
  EXPECT_EQ(s.sim().loadsStarted(AdFormat::Interstitial, kUnit), 1) << "the first loads do not wait for init";
  EXPECT_EQ(s.sim().loadsStarted(AdFormat::Rewarded, kUnit), 1);
  EXPECT_FALSE(s.sim().banner("YOUR_BANNER_AD_UNIT_ID").has_value()) << "no banner at start";
  ASSERT_TRUE(s.until([&] { return s.ads->isInterstitialReady() && s.ads->isRewardReady(); }));
  EXPECT_EQ(s.ads->interstitialAdUnitId, kUnit);
  EXPECT_EQ(s.ads->rewardAdUnitId, kUnit);
  EXPECT_EQ(s.ads->bannerAdUnitId, "YOUR_BANNER_AD_UNIT_ID");
}

TEST(MediationAds, TheSdkKeyComesFromTheSceneOrTheEnvironmentAndIsNeverLogged) {
  struct Case {
    const char* name;
    const char* sceneKey;
    const char* envKey;  // null: unset
    bool loads;
  };
  const Case cases[] = {
      {"scene", "scene-key-7Qx9", nullptr, true},
      {"environment", "", "env-key-Zr42", true},
      {"neither", "", nullptr, false},
  };
  const char* saved = std::getenv(MediationAds::kSdkKeyEnv);
  // Copied because setenv and unsetenv may invalidate the text behind the pointer. The pointer
  // itself still tells, at the end, whether the variable was set at all.
  const std::string savedValue = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable is set or removed before the scene exists, so the adapter meets the right
    // environment when it starts.
    if (c.envKey)
      setenv(MediationAds::kSdkKeyEnv, c.envKey, 1);
    else
      unsetenv(MediationAds::kSdkKeyEnv);
    AdapterScene s("init=0.1,latency=0.1", c.sceneKey);
    // 300 frames are 5 s, far more than the 0.1 s of init and 0.1 s of latency, so a false result
    // means that no load will come.
    const bool loaded = s.until([&] { return s.ads->isInterstitialReady(); }, 1.0f / 60, 300);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(s.sim().hasSdkKey(), c.loads);
    // Compared inside EXPECT_TRUE, so a failure prints the expression and not the key.
    EXPECT_TRUE(s.ads->sdkKey == c.sceneKey) << "the environment's key is not copied into the component";
    for (const std::string& line : s.g.sdk->simLog().lines()) {
      // An empty key would be found at the start of any line, so it is not searched for.
      if (*c.sceneKey) {
        EXPECT_EQ(line.find(c.sceneKey), std::string::npos) << line;
      }
      if (c.envKey) {
        EXPECT_EQ(line.find(c.envKey), std::string::npos) << line;
      }
    }
    if (!c.loads) {
      EXPECT_TRUE(s.g.sdk->simLog().contains(MediationAds::kSdkKeyEnv)) << "say where the key goes";
    }
  }
  if (saved)
    setenv(MediationAds::kSdkKeyEnv, savedValue.c_str(), 1);
  else
    unsetenv(MediationAds::kSdkKeyEnv);
}

TEST(MediationAds, RetryDelaysDoubleUpToSixtyFourSeconds) {
  // Attempt n waits 2 to the power n seconds, up to 64 from attempt 6 on. The entry for 100 checks
  // that the limit also holds where the plain power would overflow an int.
  const std::map<int, float> expected = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {6, 64}, {7, 64}, {100, 64}};
  for (const auto& [attempt, seconds] : expected)
    EXPECT_EQ(MediationAds::retryDelaySeconds(attempt), seconds) << attempt;
}

// Load starts and load failures of one format, in game time.
struct LoadLog {
  std::vector<double> starts, failures;
};

class Retries : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.25f;  // exact in binary: delays come out exact

  // The handlers keep references to the scene and the fixture, so both must outlive the stepping.
  // Call this before the first step, or early failures are missed.
  void watch(AdapterScene& s) {
    s.sim().addHandler(AdEventKind::InterstitialLoadFailed,
                       [this, &s](const AdEvent&) { logs[AdFormat::Interstitial].failures.push_back(s.w().time().time()); },
                       alwaysAlive());
    s.sim().addHandler(AdEventKind::RewardedLoadFailed,
                       [this, &s](const AdEvent&) { logs[AdFormat::Rewarded].failures.push_back(s.w().time().time()); },
                       alwaysAlive());
  }
  void step(AdapterScene& s) {
    s.step(kDt);
    for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
      // Starts raise no event here, so they are noticed by the growing count and stamped with the
      // time after the step. Two starts within one step get the same time.
      const int n = s.sim().loadsStarted(f, kUnit);
      while (static_cast<int>(logs[f].starts.size()) < n) logs[f].starts.push_back(s.w().time().time());
    }
  }
  void run(AdapterScene& s, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) step(s);
  }
  // Delay from each failure (from failure `from` on) to the next load start.
  std::vector<double> delays(AdFormat f, size_t from = 0) {
    std::vector<double> out;
    const LoadLog& l = logs[f];
    for (size_t k = from; k < l.failures.size(); ++k) {
      // Looks for a start strictly later than the failure, so the load that failed at that same
      // moment is not taken for its own retry. With starts at 1 and 3 and a failure at 1, the
      // delay is 2.
      auto next = std::upper_bound(l.starts.begin(), l.starts.end(), l.failures[k]);
      // A retry still waiting has no start yet. It is left out, so the result can be shorter than
      // the list of failures.
      if (next == l.starts.end()) break;
      out.push_back(*next - l.failures[k]);
    }
    return out;
  }
  // Shows the ad of format f and waits until it has closed.
  void showAndClose(AdapterScene& s, AdFormat f) {
    if (f == AdFormat::Interstitial)
      s.ads->ShowInterstitial();
    else
      s.ads->ShowRewardAD();
    step(s);
    // A failed assertion leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(s.sim().showing().has_value());
    // At most 100 steps, or 25 s, which is ample for the 1 s ads and 0.5 s close delays used here.
    for (int i = 0; i < 100 && s.sim().showing(); ++i) step(s);
    step(s);
    ASSERT_FALSE(s.sim().showing().has_value());
  }

  std::map<AdFormat, LoadLog> logs;
};

TEST_F(Retries, SevenFailuresWaitTwoToSixtyFourSecondsAndASuccessResetsTheSeries) {
  // Each format works through the script by itself: seven failures, then a success, so eight
  // starts apiece.
  AdapterScene s("init=0,latency=0,duration=1,closedelay=0.5,loadscript=FFFFFFFS");
  watch(s);
  // The seven waits add up to 190 s, so the successful eighth load also fits in.
  run(s, 200);
  const std::vector<double> series = {2, 4, 8, 16, 32, 64, 64};
  for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
    SCOPED_TRACE(f == AdFormat::Interstitial ? "interstitial" : "rewarded");
    EXPECT_EQ(logs[f].failures.size(), 7u);
    EXPECT_EQ(logs[f].starts.size(), 8u);
    EXPECT_EQ(delays(f), series);
  }
  ASSERT_TRUE(s.ads->isInterstitialReady());
  ASSERT_TRUE(s.ads->isRewardReady());
  EXPECT_EQ(s.ads->interstitialRetryAttempt(), 0);
  EXPECT_EQ(s.ads->rewardedRetryAttempt(), 0);

  // From now on every load fails: the next failure waits 2 s again.
  AdSimSettings failing = s.sim().settings();
  failing.loadFail = 1.0;
  s.sim().setSettings(failing);
  for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
    showAndClose(s, f);
    run(s, 10);
    // Index 7 skips the first series. The reload after the close fails at once, and its retries
    // fail after 2 s and a further 4 s. The next one would come at 14 s, beyond the 10 s run.
    EXPECT_EQ(delays(f, 7), (std::vector<double>{2, 4})) << (f == AdFormat::Interstitial ? "interstitial" : "rewarded");
  }
}

TEST_F(Retries, TheTwoCountersAreIndependent) {
  AdapterScene s("init=0,latency=0,duration=1,closedelay=0.5");
  watch(s);
  run(s, 1);
  ASSERT_TRUE(s.ads->isInterstitialReady());
  ASSERT_TRUE(s.ads->isRewardReady());
  AdSimSettings failing = s.sim().settings();
  failing.loadFail = 1.0;
  s.sim().setSettings(failing);

  // Interstitial loads fail four times while the rewarded ad stays loaded.
  showAndClose(s, AdFormat::Interstitial);
  // This is 28 s. Counted from the close, loads fail at 0, 2, 6 and 14 s, and the fifth would fail
  // at 30 s, so exactly four have failed by now.
  run(s, 2 + 4 + 8 + 16 - 2);
  EXPECT_EQ(logs[AdFormat::Interstitial].failures.size(), 4u);
  EXPECT_EQ(s.ads->interstitialRetryAttempt(), 4);
  EXPECT_TRUE(s.ads->isRewardReady());

  // The first rewarded failure still waits 2 s ...
  showAndClose(s, AdFormat::Rewarded);
  // Failures come at 0, 2 and 6 s and the third is still waiting. A shared counter would have
  // started this series at 32 s.
  run(s, 7);
  EXPECT_EQ(delays(AdFormat::Rewarded), (std::vector<double>{2, 4}));
  // ... and never lengthened the interstitial series.
  run(s, 64);
  // The sixth failure comes 62 s after the interstitial closed and its 64 s wait is not over, so
  // it adds no entry.
  EXPECT_EQ(delays(AdFormat::Interstitial), (std::vector<double>{2, 4, 8, 16, 32}));
}

TEST_F(Retries, RetriesCountGameTime) {
  AdapterScene s("init=0,latency=0,loadscript=FS");
  watch(s);
  step(s);
  step(s);
  ASSERT_EQ(logs[AdFormat::Interstitial].failures.size(), 1u);
  // The SDK still advances while the game's clock stands still. A retry timed by anything but game
  // time would start a load during these 10 s.
  s.w().time().setTimeScale(0.0f);  // paused: the 2 s retry waits
  run(s, 10);
  EXPECT_EQ(logs[AdFormat::Interstitial].starts.size(), 1u);
  s.w().time().setTimeScale(1.0f);
  run(s, 2.5f);
  EXPECT_EQ(logs[AdFormat::Interstitial].starts.size(), 2u);
}

// ---- callbacks ----------------------------------------------------------------

TEST(MediationAds, EachShowingRaisesTheFlagsItsEventsCallFor) {
  struct Case {
    const char* name;
    const char* settings;
    bool rewarded;
    Flags expected;
    int reloads;     // loads started by the adapter after the showing
    bool stillOpen;  // the showing may still earn its reward
  };
  // A reward also raises the closed flag. A close raises the failed flag only if no success flag
  // is up, so "close then reward" ends with all three. A display failure raises none and just
  // loads a replacement. After "watch=0" the showing stays open because its reward could still
  // arrive late.
  const Case cases[] = {
      {"interstitial closed", "", false, {true, false, false}, 1, false},
      {"interstitial display failure", "displayfail=1", false, {false, false, false}, 1, false},
      {"reward then close", "order=reward-close", true, {true, true, false}, 1, false},
      {"reward and close in one frame", "order=same-tick", true, {true, true, false}, 1, false},
      {"close then reward", "order=close-reward", true, {true, true, true}, 1, false},
      {"closed before the end", "watch=0", true, {true, false, true}, 1, true},
      {"rewarded display failure", "displayfail=1", true, {false, false, false}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterScene s(test::joinSettings("init=0.1,latency=0.1,duration=1,closedelay=0.5", c.settings));
    ASSERT_TRUE(s.until([&] { return s.ads->isInterstitialReady() && s.ads->isRewardReady(); }));
    const AdFormat f = c.rewarded ? AdFormat::Rewarded : AdFormat::Interstitial;
    const int loadsBefore = s.sim().loadsStarted(f, kUnit);
    if (c.rewarded)
      s.ads->ShowRewardAD();
    else
      s.ads->ShowInterstitial();
    // Long enough for every event of the showing, none collected meanwhile.
    for (int i = 0; i < 60 * 4; ++i) s.step(1.0f / 60);
    EXPECT_EQ(flagsOf(*s.ads), c.expected);
    EXPECT_EQ(s.sim().loadsStarted(f, kUnit) - loadsBefore, c.reloads);
    EXPECT_EQ(s.ads->rewardPending(), c.stillOpen);
  }
}

TEST(MediationAds, ACloseAfterTheRewardWasCollectedCountsAsAFailedClose) {
  AdapterScene s("init=0.1,latency=0.1,duration=1,closedelay=0.5,order=reward-close");
  ASSERT_TRUE(s.until([&] { return s.ads->isRewardReady(); }));
  s.ads->ShowRewardAD();
  ASSERT_TRUE(s.until([&] { return s.ads->isRewardSuccess; }));
  EXPECT_EQ(flagsOf(*s.ads), (Flags{true, true, false}));
  // This makes the difference from the table above. With the success flag lowered, the close that
  // follows no longer sees the reward and raises the failed flag, which by itself does not mean
  // that nothing was earned.
  s.clearFlags();  // what the manager does
  ASSERT_TRUE(s.until([&] { return s.ads->isADClosed; }));
  EXPECT_EQ(flagsOf(*s.ads), (Flags{true, false, true}));
}

TEST(MediationAds, ARepeatedRewardEventIsIgnored) {
  AdapterScene s("init=0.1,latency=0.1,duration=1,closedelay=0.5,dupreward=1");
  ASSERT_TRUE(s.until([&] { return s.ads->isRewardReady(); }));
  s.ads->ShowRewardAD();
  ASSERT_TRUE(s.until([&] { return s.ads->isRewardSuccess; }));
  // Lowered so that a second success would be visible. The first reward ended the showing's wait,
  // so the repeat finds nothing pending and is only logged.
  s.clearFlags();
  for (int i = 0; i < 60 * 3; ++i) s.step(1.0f / 60);
  EXPECT_FALSE(s.ads->isRewardSuccess) << "the repeat would grant the reward twice";
  EXPECT_TRUE(s.g.sdk->simLog().contains("reward event with no showing waiting for it"));
}

TEST(MediationAds, ShowingWithNothingReadyDoesNothing) {
  AdapterScene s("fill=0,init=0.1,latency=0.1");
  for (int i = 0; i < 60; ++i) s.step(1.0f / 60);
  s.ads->ShowInterstitial();
  s.ads->ShowRewardAD();
  // A refused show must not leave a reward pending, or a stray reward event could later be paid
  // out.
  EXPECT_FALSE(s.ads->rewardPending());
  for (int i = 0; i < 60; ++i) s.step(1.0f / 60);
  EXPECT_FALSE(s.sim().showing().has_value());
  EXPECT_EQ(flagsOf(*s.ads), (Flags{false, false, false}));
  EXPECT_GE(s.ads->interstitialRetryAttempt(), 1) << "no fill is a failed load and is retried";
}

TEST(MediationAds, TheBannerIsCreatedAtTheBottomCentreOnlyWhenAsked) {
  AdapterScene s("init=0.1,latency=0.1,bannerrefresh=0");
  s.step(1.0f / 60);
  // Counted after the start-up handlers are in, so the difference of 6 belongs to the banner
  // alone.
  const size_t handlers = s.sim().handlerCount();
  s.ads->InitializeBannerAds();
  const auto banner = s.sim().banner("YOUR_BANNER_AD_UNIT_ID");
  ASSERT_TRUE(banner.has_value());
  EXPECT_EQ(banner->position, BannerPosition::BottomCenter);
  EXPECT_EQ(s.sim().handlerCount(), handlers + 6);
  for (int i = 0; i < 60; ++i) s.step(1.0f / 60);
  // The banner's own events must raise none of these flags, or the manager would take them for a
  // closed or rewarded ad.
  EXPECT_EQ(flagsOf(*s.ads), (Flags{false, false, false}));
}

TEST(MediationAds, HandlersGoWithTheAdapterAtASceneReload) {
  AdScene s;
  s.frames(2);
  const size_t perAdapter = s.sim().handlerCount();
  ASSERT_EQ(perAdapter, 15u);
  s.w().reloadScene();
  s.frames(2);
  // The reloaded scene registers its own 15 handlers, so the total stays the same only if the old
  // ones are gone. Leftovers would make it 30 and deliver events to a destroyed adapter.
  EXPECT_EQ(s.sim().handlerCount(), perAdapter) << "the old scene's handlers were not dropped";
}

}  // namespace
}  // namespace bv
