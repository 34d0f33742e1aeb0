// The simulated ad mediation service: timing on simulated time, the load and
// display failure cases, the viewer and the reward/close orders the ad
// adapter has to survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "engine/sdk/SimAdMediation.h"
#include "engine/sdk/StdLog.h"

namespace bv {
namespace {

// Drives a SimAdMediation through AdRig, whose step() advances the simulator by one frame and then
// drains the queue, so an event is recorded in got with the number of the frame that delivered it.
// Tests pass a settings string, often call makeReady() to get both ads loaded and an empty record,
// then show an ad and compare the recorded kinds, codes and frames. Checks on timing stop a little
// before and a little after the expected moment. Some delivery tests build the queue, the
// simulator and the handlers by hand, because they need a handler or the simulator to go away
// between posting and draining.
const std::string kInter = "inter-unit";
const std::string kReward = "reward-unit";
// Not exact in binary, so a check placed right on a boundary could fall one frame to either side;
// the tests leave a margin or a tolerance.
constexpr float kFrame = 1.0f / 60.0f;

// Uses ADD_FAILURE because gtest's fatal ASSERT macros can't be used in a function that returns a
// value. After a bad spec the test is marked failed but still runs on with whatever parse left in
// s.
AdSimSettings settingsFrom(const std::string& spec) {
  AdSimSettings s;
  std::string error;
  if (!AdSimSettings::parse(spec, s, error)) ADD_FAILURE() << error;
  return s;
}

// A copy of the event's fields, so a test can look at them long after the drain that delivered the
// event. For a successful load the code is AdErrorCode::None.
struct Got {
  AdEventKind kind;
  std::string unit;
  AdErrorCode code;
  AdReward reward;
  AdInfo info;
  uint64_t frame;  // the rig's frame in which the handler ran
};

// The simulator, a queue drained once per frame like the World does, and a
// handler for every event kind that records what arrives.
class AdRig {
 public:
  // Registers one recording handler per event kind by counting through the enum, which relies on
  // the kinds being numbered from 0 to kAdEventKindCount - 1. The handlers capture this, so the
  // rig must stay where it was built.
  explicit AdRig(const std::string& spec, uint64_t seed = 7) : ads(queue, log, settingsFrom(spec), seed) {
    for (int k = 0; k < kAdEventKindCount; ++k) {
      ads.addHandler(
          static_cast<AdEventKind>(k),
          [this](const AdEvent& e) { got.push_back({e.kind, e.adUnitId, e.error.code, e.reward, e.info, frame}); },
          alwaysAlive());
    }
    ads.addInitializedHandler([this] { initializedFrame = frame; }, alwaysAlive());
  }

  // The frame number goes up first, so anything delivered in the first step is recorded as frame 1
  // and 0 stays free to mean "not yet". Draining after advance() lets events posted by this
  // advance arrive in the same frame.
  void step(float dt = kFrame) {
    ++frame;
    ads.advance(dt);
    queue.drain();
  }
  void run(double seconds, float dt = kFrame) {
    // Rounds up, so at least the asked time passes: 0.45 s at 60 frames a second gives 27 steps,
    // and 0.1 s gives 6.
    const int n = static_cast<int>(std::ceil(seconds / dt));
    for (int i = 0; i < n; ++i) step(dt);
  }
  // Initialised, one interstitial and one rewarded ad loaded; the record cleared.
  void makeReady() {
    ads.setSdkKey("test-key");
    ads.initialize();
    ads.loadInterstitial(kInter);
    ads.loadRewarded(kReward);
    // The loads were asked for before initialisation ended, so their latency starts only then and
    // the two times add up. The extra 0.1 s is about six frames of margin.
    run(ads.settings().initSeconds + ads.settings().latencySeconds + 0.1);
    // A failed ASSERT leaves this helper, not the calling test, and the record is then not
    // cleared.
    ASSERT_TRUE(ads.isInterstitialReady(kInter));
    ASSERT_TRUE(ads.isRewardedReady(kReward));
    got.clear();
  }

  int count(AdEventKind k) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& g : got) n += g.kind == k;
    return n;
  }
  // Null when no such event has arrived. The pointer goes into got, so it is good only until the
  // next event is recorded or the record is cleared.
  const Got* first(AdEventKind k) const {
    for (const auto& g : got) {
      if (g.kind == k) return &g;
    }
    return nullptr;
  }
  std::vector<AdEventKind> kinds() const {
    std::vector<AdEventKind> out;
    for (const auto& g : got) out.push_back(g.kind);
    return out;
  }

  // The queue and the log come before ads because ads is constructed with them; members are built
  // in this order and destroyed in reverse, so the simulator goes before both.
  MainQueue queue;
  StdLog log;
  SimAdMediation ads;
  std::vector<Got> got;
  uint64_t frame = 0;
  // Stays 0 until the initialised handler has run.
  uint64_t initializedFrame = 0;
};

using K = AdEventKind;

// --- initialisation and loading ----------------------------------------------

TEST(SimAds, InitialisesAsynchronouslyAndLoadsAskedEarlierWaitForIt) {
  AdRig rig("init=0.5,latency=1");
  rig.ads.setSdkKey("key");
  rig.ads.loadRewarded(kReward);  // before initialize: waits
  rig.ads.initialize();
  rig.ads.initialize();  // a repeat changes nothing
  EXPECT_FALSE(rig.ads.isInitialized());
  // 27 frames, just short of the 0.5 s. The next six bring the total to 0.55 s and cross it.
  rig.run(0.45);
  EXPECT_EQ(rig.initializedFrame, 0u);
  rig.run(0.1);
  EXPECT_TRUE(rig.ads.isInitialized());
  EXPECT_NE(rig.initializedFrame, 0u);
  // The load's latency counts from the end of initialisation.
  rig.run(0.9);
  // At 1.45 s the load is still running, since it ends at 0.5 + 1 = 1.5 s. Had latency counted
  // from the call, it would have ended at 1 s and this would fail. The next 0.2 s reach 1.65 s.
  EXPECT_EQ(rig.count(K::RewardedLoaded), 0);
  rig.run(0.2);
  EXPECT_EQ(rig.count(K::RewardedLoaded), 1);
  EXPECT_TRUE(rig.ads.isRewardedReady(kReward));
}

TEST(SimAds, LoadLatencyIsHonouredOnSimulatedTime) {
  AdRig rig("init=0,latency=1.5");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  // Finishes initialisation first, so the latency below counts from the load call itself.
  rig.step();
  rig.ads.loadInterstitial(kInter);
  // 1.5 s in uneven frames; nothing before, the event in the frame that reaches it.
  rig.step(1.0f);
  // The sum is now 1.49 s, just under the latency; the 0.02 s step takes it to 1.51 s.
  rig.step(0.49f);
  EXPECT_FALSE(rig.ads.isInterstitialReady(kInter));
  EXPECT_EQ(rig.count(K::InterstitialLoaded), 0);
  rig.step(0.02f);
  EXPECT_EQ(rig.count(K::InterstitialLoaded), 1);
  EXPECT_EQ(rig.first(K::InterstitialLoaded)->unit, kInter);
  // A frame with no time passing moves nothing on.
  AdRig frozen("init=0,latency=0.1");
  frozen.ads.setSdkKey("key");
  frozen.ads.initialize();
  frozen.ads.loadInterstitial(kInter);
  for (int i = 0; i < 100; ++i) frozen.step(0.0f);
  // A NaN added to the clock would make later comparisons false, and -5 s would push the due time
  // out of reach. The 0.2 s step at the end shows that neither left a trace: it alone passes the
  // 0.1 s latency.
  frozen.step(std::nanf(""));
  frozen.step(-5.0f);
  EXPECT_EQ(frozen.count(K::InterstitialLoaded), 0);
  frozen.step(0.2f);
  EXPECT_EQ(frozen.count(K::InterstitialLoaded), 1);
}

TEST(SimAds, WithoutSdkKeyInitialisationFailsAndLoadsReportIt) {
  // No setSdkKey() call here, which is what makes initialize() fail.
  AdRig rig("latency=0.1");
  rig.ads.loadInterstitial(kInter);
  rig.ads.initialize();
  rig.run(1.0);
  EXPECT_FALSE(rig.ads.isInitialized());
  EXPECT_EQ(rig.initializedFrame, 0u);
  // The load asked for before initialize() isn't left waiting for good: it ends in one failure
  // event, so a caller that waits for an answer gets one.
  ASSERT_EQ(rig.count(K::InterstitialLoadFailed), 1);
  EXPECT_EQ(rig.first(K::InterstitialLoadFailed)->code, AdErrorCode::NotInitialized);
  // The missing key is reported in a single log line, not once more for the failed load.
  EXPECT_EQ(rig.log.lines().size(), 1u);
  EXPECT_TRUE(rig.log.contains("SDK key"));
}

TEST(SimAds, NoFillFailsEveryLoadWithTheNoFillCode) {
  AdRig rig("fill=0,latency=0.2,init=0");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  for (int attempt = 0; attempt < 3; ++attempt) {
    rig.ads.loadRewarded(kReward);
    // Longer than the 0.2 s latency, so the attempt is over before the next one; a load asked for
    // while another runs would start nothing and the count would come out below 3.
    rig.run(0.3);
  }
  EXPECT_EQ(rig.count(K::RewardedLoadFailed), 3);
  for (const auto& g : rig.got) EXPECT_EQ(g.code, AdErrorCode::NoFill);
  EXPECT_FALSE(rig.ads.isRewardedReady(kReward));
}

TEST(SimAds, ScriptedLoadFailuresComeFirstPerUnitThenLoadsSucceed) {
  // One letter is used up per load: F gives LoadFailed, N gives NoFill and S succeeds. The five
  // attempts below therefore give F, F, N, F, S.
  AdRig rig("loadscript=FFNFS,latency=0.1,init=0");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  std::vector<AdErrorCode> codes;
  for (int attempt = 0; attempt < 5; ++attempt) {
    rig.ads.loadInterstitial(kInter);
    rig.run(0.2);
  }
  // Each attempt leaves exactly one event, so the codes line up with the letters of the script.
  for (const auto& g : rig.got) codes.push_back(g.code);
  EXPECT_EQ(codes, (std::vector<AdErrorCode>{AdErrorCode::LoadFailed, AdErrorCode::LoadFailed, AdErrorCode::NoFill,
                                             AdErrorCode::LoadFailed, AdErrorCode::None}));
  EXPECT_EQ(rig.count(K::InterstitialLoaded), 1);
  EXPECT_TRUE(rig.ads.isInterstitialReady(kInter));
  // Failed loads count as started too: four failures and one success.
  EXPECT_EQ(rig.ads.loadsStarted(AdFormat::Interstitial, kInter), 5);
  // The rewarded unit has its own script: its first load fails too.
  rig.got.clear();
  rig.ads.loadRewarded(kReward);
  rig.run(0.2);
  ASSERT_EQ(rig.got.size(), 1u);
  EXPECT_EQ(rig.got[0].kind, K::RewardedLoadFailed);
}

TEST(SimAds, ALoadWhileOneRunsOrIsReadyStartsNothing) {
  AdRig rig("latency=0.5,init=0");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  rig.ads.loadInterstitial(kInter);
  // Asked while the first load is still running. The third call, after 0.6 s, finds the ad ready;
  // both are dropped without an event of their own.
  rig.ads.loadInterstitial(kInter);
  rig.run(0.6);
  rig.ads.loadInterstitial(kInter);
  rig.run(0.6);
  EXPECT_EQ(rig.count(K::InterstitialLoaded), 1);
  EXPECT_EQ(rig.ads.loadsStarted(AdFormat::Interstitial, kInter), 1);
  // One id names two units of different formats.
  EXPECT_FALSE(rig.ads.isRewardedReady(kInter));
}

TEST(SimAds, LoadFailureChanceIsSeededAndUsesItsOwnGenerator) {
  auto outcomes = [](uint64_t seed) {
    // With latency=0 a load's outcome is known after one step, so a round takes one step for a
    // failure and two for a success.
    AdRig rig("loadfail=0.5,latency=0,init=0", seed);
    rig.ads.setSdkKey("key");
    rig.ads.initialize();
    std::string seq;
    for (int i = 0; i < 200; ++i) {
      rig.ads.loadRewarded(kReward);
      rig.step();
      seq += rig.ads.isRewardedReady(kReward) ? 'S' : 'F';
      if (rig.ads.isRewardedReady(kReward)) {
        rig.ads.showRewarded(kReward, "", "");  // use it up so the next load runs
        // Takes the ad off the screen at once. While it was up the next show would be refused, and
        // the unused ad would then block further loads.
        rig.ads.closeNow();
        rig.step();
      }
    }
    return seq;
  };
  const std::string a = outcomes(11), b = outcomes(11), c = outcomes(12);
  // The same seed must replay the same 200 outcomes letter for letter, and another seed must not.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  const auto fails = std::count(a.begin(), a.end(), 'F');
  // With a chance of 0.5 about 100 failures are expected, with a standard deviation of about 7, so
  // the limits of 60 and 140 are wide. As the seed is fixed, the result doesn't vary between runs.
  EXPECT_GT(fails, 60);
  EXPECT_LT(fails, 140);
}

// --- showing -----------------------------------------------------------------

TEST(SimAds, DisplayFailureUsesTheAdUpAndNeverClosesOrRewards) {
  AdRig rig("displayfail=1,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showRewarded(kReward, "", "");
  // The ad is spent even though it never reached the screen, so a new load is needed after a
  // display failure.
  EXPECT_FALSE(rig.ads.isRewardedReady(kReward));
  EXPECT_FALSE(rig.ads.showing());
  // Long enough that a stray reward or close event would have come by now and shown up in the
  // exact comparison below.
  rig.run(20.0);
  EXPECT_EQ(rig.kinds(), std::vector<AdEventKind>{K::RewardedDisplayFailed});
  EXPECT_EQ(rig.got[0].code, AdErrorCode::DisplayFailed);
}

TEST(SimAds, ShowWithNothingReadyOrWhileAnotherAdIsUpIsRefusedByEvent) {
  AdRig rig("latency=0.1,init=0");
  rig.makeReady();
  // Three shows in one frame: the first has nothing loaded, the second succeeds and the third
  // finds the screen taken. Their events must come out in the order of the calls.
  rig.ads.showRewarded("no-such-unit", "", "");
  rig.ads.showInterstitial(kInter, "", "");
  rig.ads.showRewarded(kReward, "", "");  // the interstitial is up
  EXPECT_TRUE(rig.ads.isRewardedReady(kReward));  // a refused show uses nothing up
  EXPECT_TRUE(rig.got.empty());                  // not inside the calls
  rig.step();
  // At least three, as the displayed ad may add events of its own; the checks look at the first
  // three alone.
  ASSERT_GE(rig.got.size(), 3u);
  EXPECT_EQ(rig.got[0].kind, K::RewardedDisplayFailed);
  EXPECT_EQ(rig.got[0].code, AdErrorCode::NotReady);
  EXPECT_EQ(rig.got[1].kind, K::InterstitialDisplayed);
  EXPECT_EQ(rig.got[2].kind, K::RewardedDisplayFailed);
  EXPECT_EQ(rig.got[2].code, AdErrorCode::AlreadyShowing);
}

TEST(SimAds, InterstitialShowsForItsDurationThenHidesWithoutReward) {
  AdRig rig("duration=3,closedelay=0.5,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showInterstitial(kInter, "result", "");
  EXPECT_FALSE(rig.ads.isInterstitialReady(kInter));
  // The ad ends at 3 s and closes at 3 + 0.5 = 3.5 s, so at 3.4 s it is still up and at 3.6 s it
  // is gone.
  rig.run(3.4);
  EXPECT_EQ(rig.kinds(), std::vector<AdEventKind>{K::InterstitialDisplayed});
  EXPECT_EQ(rig.got[0].info.placement, "result");
  EXPECT_FALSE(rig.got[0].info.networkName.empty());
  rig.run(0.2);
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::InterstitialDisplayed, K::InterstitialHidden}));
  EXPECT_FALSE(rig.ads.showing());
}

TEST(SimAds, WatchedRewardedAdRewardsAtTheEndAndClosesInALaterFrame) {
  AdRig rig("duration=5,closedelay=1,order=reward-close,label=gold,amount=60,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showRewarded(kReward, "", "");
  // The reward is due at 5 s and the close at 5 + 1 = 6 s; the rest of the time would expose a
  // repeated event.
  rig.run(10.0);
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::RewardedDisplayed, K::RewardedRevenuePaid,
                                                  K::RewardedReceivedReward, K::RewardedHidden}));
  const Got* reward = rig.first(K::RewardedReceivedReward);
  const Got* hidden = rig.first(K::RewardedHidden);
  EXPECT_EQ(reward->reward.label, "gold");
  EXPECT_EQ(reward->reward.amount, 60);
  EXPECT_GT(rig.first(K::RewardedRevenuePaid)->info.revenue, 0.0);
  // About one second (60 frames) between the reward and the close.
  EXPECT_NEAR(static_cast<double>(hidden->frame - reward->frame), 60.0, 2.0);
}

TEST(SimAds, RendererSeesTheAdOnScreenWithTimeLeft) {
  AdRig rig("duration=4,closedelay=1,latency=0.1,init=0");
  rig.makeReady();
  EXPECT_FALSE(rig.ads.showing());
  rig.ads.showRewarded(kReward, "p", "");
  // One second into a four-second ad leaves about 3 s; the tolerance of 0.05 s is three frames.
  rig.run(1.0);
  auto s = rig.ads.showing();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->format, AdFormat::Rewarded);
  EXPECT_EQ(s->adUnitId, kReward);
  EXPECT_TRUE(s->closeButton);
  EXPECT_NEAR(s->secondsRemaining, 3.0f, 0.05f);
  EXPECT_FALSE(s->rewardEarned);
  // 4.5 s in: past the end at 4 s but before the close at 5 s, so the ad is still up with its
  // reward earned.
  rig.run(3.5);
  s = rig.ads.showing();
  ASSERT_TRUE(s);
  // Compared exactly, because the remaining time stops at zero and doesn't go negative during the
  // close delay.
  EXPECT_EQ(s->secondsRemaining, 0.0f);
  EXPECT_TRUE(s->rewardEarned);
  rig.run(1.0);
  EXPECT_FALSE(rig.ads.showing());
}

// Closing without reward: the viewer does not watch, or closes early by hand.
TEST(SimAds, ClosedBeforeTheEndGivesNoReward) {
  {
    AdRig rig("watch=0,duration=4,latency=0.1,init=0");
    rig.makeReady();
    rig.ads.showRewarded(kReward, "", "");
    // Half of 4 s is 2 s, so the ad is still up at 1.9 s and closed at 2.1 s.
    rig.run(1.9);
    EXPECT_EQ(rig.count(K::RewardedHidden), 0);
    rig.run(0.2);  // a viewer who does not watch leaves at half the length
    EXPECT_EQ(rig.count(K::RewardedHidden), 1);
    rig.run(10.0);
    EXPECT_EQ(rig.count(K::RewardedReceivedReward), 0);
  }
  {
    AdRig rig("watch=1,duration=4,latency=0.1,init=0");
    rig.makeReady();
    rig.ads.showRewarded(kReward, "", "");
    rig.run(3.0);
    rig.ads.closeNow();
    // The screen state changes inside closeNow(), while the Hidden event waits in the queue for
    // the next step. Code that polls showing() therefore learns of the close before a handler
    // does.
    EXPECT_FALSE(rig.ads.showing());  // gone from the screen at once
    EXPECT_EQ(rig.count(K::RewardedHidden), 0);
    rig.step();
    EXPECT_EQ(rig.count(K::RewardedHidden), 1);
    // Runs past the 4 s at which the ad would have ended by itself. The early close must have
    // cancelled that end, or a reward and a second Hidden would arrive here.
    rig.run(10.0);
    EXPECT_EQ(rig.count(K::RewardedReceivedReward), 0);
    EXPECT_EQ(rig.count(K::RewardedHidden), 1);
  }
}

TEST(SimAds, ClosingByHandAfterTheEndKeepsTheReward) {
  AdRig rig("duration=2,closedelay=5,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showRewarded(kReward, "", "");
  // The reward came at 2 s, and the ad would close by itself only at 2 + 5 = 7 s.
  rig.run(2.5);
  EXPECT_EQ(rig.count(K::RewardedReceivedReward), 1);
  rig.ads.closeNow();
  // Passes the 7 s mark, so the exact list below also proves that the automatic close doesn't
  // follow the one made by hand.
  rig.run(10.0);
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::RewardedDisplayed, K::RewardedRevenuePaid,
                                                  K::RewardedReceivedReward, K::RewardedHidden}));
}

TEST(SimAds, CloseThenRewardDeliversTheRewardOneFrameAfterTheClose) {
  AdRig rig("order=close-reward,duration=2,closedelay=0.5,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showRewarded(kReward, "", "");
  rig.run(5.0);
  const Got* hidden = rig.first(K::RewardedHidden);
  const Got* reward = rig.first(K::RewardedReceivedReward);
  ASSERT_TRUE(hidden && reward);
  // Exactly one frame: a handler that tears down its state on Hidden still gets the reward in a
  // later drain.
  EXPECT_EQ(reward->frame, hidden->frame + 1);
  EXPECT_EQ(rig.count(K::RewardedReceivedReward), 1);
}

TEST(SimAds, SameTickDeliversRewardThenCloseInOneDrain) {
  AdRig rig("order=same-tick,duration=2,closedelay=0.5,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showRewarded(kReward, "", "");
  rig.run(5.0);
  // Displayed and RevenuePaid come first, which puts the reward at index 2 and the close at index
  // 3.
  ASSERT_EQ(rig.got.size(), 4u);
  EXPECT_EQ(rig.got[2].kind, K::RewardedReceivedReward);
  EXPECT_EQ(rig.got[3].kind, K::RewardedHidden);
  // An equal frame number means one drain delivered both, so nothing that runs between frames can
  // act between them.
  EXPECT_EQ(rig.got[2].frame, rig.got[3].frame);
}

TEST(SimAds, DuplicateRewardArrivesAgainInTheNextFrame) {
  // The close delay of 1 s, about 60 frames, keeps the ad up while both copies of the reward
  // arrive.
  AdRig rig("dupreward=1,duration=2,closedelay=1,latency=0.1,init=0");
  rig.makeReady();
  rig.ads.showRewarded(kReward, "", "");
  rig.run(5.0);
  std::vector<uint64_t> frames;
  for (const auto& g : rig.got) {
    if (g.kind == K::RewardedReceivedReward) frames.push_back(g.frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  // The copy comes as an event of its own one frame later, so a handler that pays out on each
  // event would pay twice.
  EXPECT_EQ(frames[1], frames[0] + 1);
  EXPECT_EQ(rig.count(K::RewardedHidden), 1);
}

TEST(SimAds, LateRewardIsHeldBackBySecondsOrFrames) {
  struct Case {
    const char* spec;
    bool rewardAfterClose;
    int framesAfterEnd;  // from the end of the ad (frame of the end = 0); -1: not checked
  };
  // The late value is in seconds, or in frames with an f: 0.5 s is 30 frames, 3f is 3, and 2 s is
  // 120, which falls after the close 60 frames past the end. In the last row only the order of
  // close and reward is checked.
  const Case cases[] = {
      {"late=0.5,order=reward-close,closedelay=1", false, 30},
      {"late=3f,order=reward-close,closedelay=1", false, 3},
      {"late=2,order=reward-close,closedelay=1", true, 120},
      {"late=2f,order=same-tick,closedelay=1", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    AdRig rig(std::string(c.spec) + ",duration=2,latency=0.1,init=0");
    rig.makeReady();
    rig.ads.showRewarded(kReward, "", "");
    // Taken before the first step of the ad, so the ad's end lies 120 frames on from here.
    const uint64_t shownFrame = rig.frame;
    rig.run(6.0);
    const Got* reward = rig.first(K::RewardedReceivedReward);
    const Got* hidden = rig.first(K::RewardedHidden);
    ASSERT_TRUE(reward && hidden);
    EXPECT_EQ(reward->frame > hidden->frame, c.rewardAfterClose);
    if (c.framesAfterEnd >= 0) {
      const double endFrame = static_cast<double>(shownFrame) + 120.0;  // 2 s of 1/60 s frames
      // The tolerance of one frame covers rounding when 1/60 s steps are summed up to the due
      // time.
      EXPECT_NEAR(static_cast<double>(reward->frame) - endFrame, c.framesAfterEnd, 1.0);
    }
    EXPECT_EQ(rig.count(K::RewardedReceivedReward), 1);
  }
}

TEST(SimAds, ClicksReachTheAdOnScreen) {
  AdRig rig("latency=0.1,init=0");
  rig.makeReady();
  rig.ads.clickShowing();  // nothing up: nothing happens
  rig.ads.showInterstitial(kInter, "", "");
  // Clicked in the same frame as the show, before the Displayed event has been delivered; the
  // queue still hands out Displayed first.
  rig.ads.clickShowing();
  rig.step();
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::InterstitialDisplayed, K::InterstitialClicked}));
}

TEST(SimAds, OneLongFrameDeliversEverythingDueInTimeOrder) {
  AdRig rig("duration=2,closedelay=1,latency=0.5,init=0.5");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  rig.ads.loadRewarded(kReward);
  // One step covers a chain of due times: initialisation ends at 0.5 s, which starts the waiting
  // load, which ends at 1 s. Work that becomes due during the step must be handled in that same
  // step.
  rig.step(30.0f);
  ASSERT_TRUE(rig.ads.isRewardedReady(kReward));
  rig.ads.showRewarded(kReward, "", "");
  // The end at 2 s and the close at 3 s both fall inside this step, and the reward must still come
  // before the close.
  rig.step(30.0f);
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::RewardedLoaded, K::RewardedDisplayed, K::RewardedRevenuePaid,
                                                  K::RewardedReceivedReward, K::RewardedHidden}));
}

// --- banners -----------------------------------------------------------------

TEST(SimAds, BannerLoadsByItselfRefreshesAndReportsViewerActions) {
  AdRig rig("latency=0.5,init=0,bannerrefresh=10");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  // Creating the banner is enough; no load call follows.
  rig.ads.createBanner("banner", BannerPosition::BottomCenter);
  rig.run(0.6);
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::BannerLoaded, K::BannerRevenuePaid}));
  const auto state = rig.ads.banner("banner");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->position, BannerPosition::BottomCenter);
  EXPECT_TRUE(state->loaded);
  rig.ads.clickBanner("banner");
  rig.ads.expandBanner("banner");
  rig.ads.collapseBanner("banner");
  rig.step();
  EXPECT_EQ(rig.count(K::BannerClicked), 1);
  EXPECT_EQ(rig.count(K::BannerExpanded), 1);
  EXPECT_EQ(rig.count(K::BannerCollapsed), 1);
  // About 11.2 s in total. The first load ended at 0.5 s, so a refresh 10 s later fits even with
  // another 0.5 s of latency, and a second refresh doesn't.
  rig.run(10.6);  // refreshed once more
  EXPECT_EQ(rig.count(K::BannerLoaded), 2);
}

TEST(SimAds, BannerFailuresAreRetriedAtTheRefreshInterval) {
  // The script fails the first two loads, N then F, and the third succeeds once the letters are
  // used up. Retries wait the 5 s interval, so 12 s is enough for three loads.
  AdRig rig("loadscript=NF,latency=0.5,init=0,bannerrefresh=5");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  rig.ads.createBanner("banner", BannerPosition::TopCenter);
  rig.run(12.0);
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::BannerLoadFailed, K::BannerLoadFailed, K::BannerLoaded,
                                                  K::BannerRevenuePaid}));
  EXPECT_EQ(rig.got[0].code, AdErrorCode::NoFill);
}

// --- delivery ----------------------------------------------------------------

TEST(SimAds, NothingArrivesBeforeTheQueueIsDrained) {
  AdRig rig("latency=0,init=0,duration=0,closedelay=0");
  rig.ads.setSdkKey("key");
  rig.ads.initialize();
  rig.ads.loadRewarded(kReward);
  // Calls advance() directly, as step() would also drain. Readiness changes during the advance, so
  // a poller sees it before the handlers are told.
  rig.ads.advance(kFrame);
  EXPECT_TRUE(rig.ads.isRewardedReady(kReward));
  EXPECT_TRUE(rig.got.empty());
  EXPECT_EQ(rig.initializedFrame, 0u);
  rig.ads.showRewarded(kReward, "", "");
  rig.ads.advance(kFrame);
  EXPECT_TRUE(rig.got.empty());
  // One drain hands out what both advances posted, in the order in which it happened.
  rig.queue.drain();
  EXPECT_EQ(rig.kinds(), (std::vector<AdEventKind>{K::RewardedLoaded, K::RewardedDisplayed, K::RewardedRevenuePaid,
                                                  K::RewardedReceivedReward, K::RewardedHidden}));
}

TEST(SimAds, DeadHandlersAreSkippedAndForgotten) {
  MainQueue queue;
  StdLog log;
  SimAdMediation ads(queue, log, settingsFrom("latency=0.1,init=0"));
  ads.setSdkKey("key");
  ads.initialize();

  int goneBeforeCalls = 0, goneAfterPostCalls = 0, keptCalls = 0;
  bool goneBefore = false, goneAfterPost = false;
  // The second function says whether the handler's owner still lives. The two flags let one owner
  // go before the event is posted and the other after it.
  ads.addHandler(K::InterstitialLoaded, [&](const AdEvent&) { ++goneBeforeCalls; }, [&] { return !goneBefore; });
  ads.addHandler(K::InterstitialLoaded, [&](const AdEvent&) { ++goneAfterPostCalls; },
                 [&] { return !goneAfterPost; });
  ads.addHandler(K::InterstitialLoaded, [&](const AdEvent&) { ++keptCalls; }, alwaysAlive());
  EXPECT_EQ(ads.handlerCount(), 3u);

  goneBefore = true;  // its component went before the event
  ads.loadInterstitial(kInter);
  ads.advance(0.2f);      // posted now
  goneAfterPost = true;   // its component goes between post and drain
  queue.drain();
  EXPECT_EQ(goneBeforeCalls, 0);
  // The event was posted while this handler was alive, so liveness has to be checked again at
  // delivery; otherwise a component already gone would be called.
  EXPECT_EQ(goneAfterPostCalls, 0);
  EXPECT_EQ(keptCalls, 1);
  // Both dead handlers have been dropped from the list, not just skipped.
  EXPECT_EQ(ads.handlerCount(), 1u);
}

TEST(SimAds, ADeadHandlersCapturedStateIsReleased) {
  MainQueue queue;
  StdLog log;
  SimAdMediation ads(queue, log, settingsFrom("latency=0.1,init=0"));
  auto owner = std::make_shared<int>(0);  // stands for the component behind a weak handle
  std::weak_ptr<int> ownerHandle = owner;
  auto captured = std::make_shared<int>(0);  // something the handler holds on to
  std::weak_ptr<int> capturedWatch = captured;
  ads.addHandler(K::RewardedLoaded, [captured](const AdEvent&) { ++*captured; },
                 [ownerHandle] { return !ownerHandle.expired(); });
  // From here the handler's own copy is the last one, so capturedWatch tells whether the handler
  // still exists.
  captured.reset();
  EXPECT_FALSE(capturedWatch.expired());
  owner.reset();
  // No event is needed to get rid of a dead handler: once the count has been asked for, the
  // handler and what it captured are gone.
  EXPECT_EQ(ads.handlerCount(), 0u);
  EXPECT_TRUE(capturedWatch.expired());
}

TEST(SimAds, QueuedEventsOutliveTheSimulator) {
  MainQueue queue;
  StdLog log;
  // Declared outside the block, because the handler writes to it after the simulator is gone.
  int loaded = 0;
  {
    SimAdMediation ads(queue, log, settingsFrom("latency=0,init=0"));
    ads.setSdkKey("key");
    ads.initialize();
    ads.addHandler(K::InterstitialLoaded, [&](const AdEvent&) { ++loaded; }, alwaysAlive());
    ads.loadInterstitial(kInter);
    // Posts the event. The simulator is destroyed at the end of this block with the event still
    // queued, so the queued entry must carry what it needs to call the handler.
    ads.advance(kFrame);
  }
  queue.drain();  // under ASan this reads nothing of the destroyed simulator
  EXPECT_EQ(loaded, 1);
}

TEST(SimAds, SdkKeyIsNeverLogged) {
  AdRig rig("latency=0.1,init=0,displayfail=0");
  const std::string key = "SECRET-sdk-key-8c1f";
  rig.ads.setSdkKey(key);
  EXPECT_TRUE(rig.ads.hasSdkKey());
  rig.ads.initialize();
  rig.ads.loadRewarded(kReward);
  // An empty unit id, and below a second show while the first ad is up, also send the key check
  // through refused calls.
  rig.ads.loadRewarded("");
  rig.run(0.5);
  rig.ads.showRewarded(kReward, "", "");
  rig.ads.showRewarded(kReward, "", "");
  rig.run(10.0);
  // Searches the log for the whole key; the loop after it does the same for the texts passed to
  // handlers, which could end up in someone else's log.
  for (const auto& line : rig.log.lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
  for (const auto& g : rig.got) {
    EXPECT_EQ(g.unit.find(key), std::string::npos);
    EXPECT_EQ(g.info.networkName.find(key), std::string::npos);
  }
}

}  // namespace
}  // namespace bv
