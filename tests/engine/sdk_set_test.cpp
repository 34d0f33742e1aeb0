// The whole set of simulated SDKs as the game process builds it, and the
// rule that holds for every one of them: callbacks come later, through the
// MainQueue, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "engine/sdk/SdkSet.h"
#include "sdk_test_util.h"

namespace bv {
namespace {

using sdktest::ScratchDir;

// Builds the full SdkSet on one MainQueue and checks what its members share: the order of
// callbacks, the data directory and the log. These options silence printing and take the waiting
// time out of the ads, so a single small advance() completes their start. Tests make their calls
// first, drain where callbacks are expected, and then inspect. Clock and screen capture act at
// once and need no drain.
SdkSetOptions quiet() {
  SdkSetOptions o;
  o.logTo = nullptr;  // keep lines, print nothing
  o.ads.initSeconds = 0.0;
  o.ads.latencySeconds = 0.0;
  return o;
}

TEST(SdkSet, EveryCallbackWaitsForTheDrainAndArrivesInOrder) {
  MainQueue q;
  SdkSet sdk("", q, quiet());
  std::vector<std::string> got;
  // Makes a callback that records its label. It takes any arguments because the SDKs call back
  // with different ones. The label is captured by value, since the parameter is gone once note()
  // returns.
  auto note = [&](std::string what) { return [&got, what](auto&&...) { got.push_back(what); }; };

  // One request per SDK that answers; none may answer inside its call.
  const std::vector<std::pair<std::string, std::function<void()>>> requests = {
      {"leaderboard sign-in", [&] { sdk.leaderboard().signIn(note("leaderboard sign-in"), alwaysAlive()); }},
      {"leaderboard report",
       [&] { sdk.leaderboard().reportScore("b", 1, note("leaderboard report"), alwaysAlive()); }},
      {"social init", [&] { sdk.social().init(note("social init"), nullptr, alwaysAlive()); }},
      {"social status", [&] { sdk.social().retrieveLoginStatus(note("social status"), alwaysAlive()); }},
      {"attribution",
       [&] { sdk.attribution().requestTrackingAuthorization(note("attribution"), alwaysAlive()); }},
  };
  // Labels are added in call order, so this list is also the order expected from the drain.
  std::vector<std::string> want;
  for (const auto& [name, call] : requests) {
    call();
    EXPECT_TRUE(got.empty()) << name << " answered inside its call";
    want.push_back(name);
  }
  // Kept apart from the table because the request needs a client, which has to stay alive until
  // the drain.
  auto client = sdk.storeReview().createClient();
  client->requestReviewFlow(note("review request"), alwaysAlive());
  want.push_back("review request");
  sdk.ads().addInitializedHandler(note("ads initialised"), alwaysAlive());
  sdk.ads().setSdkKey("key");
  sdk.ads().initialize();
  // Ads finish their start as time advances. With initSeconds at 0, one frame of a sixtieth of a
  // second is enough, but advance() may only queue the callback, as the next check shows.
  sdk.advance(1.0f / 60.0f);
  want.push_back("ads initialised");
  EXPECT_TRUE(got.empty());
  q.drain();
  // Comparing whole lists catches a callback that is lost, doubled or out of place among the
  // seven.
  EXPECT_EQ(got, want);
}

TEST(SdkSet, WritesItsFilesIntoTheDataDirectory) {
  ScratchDir dir;
  MainQueue q;
  // The "player" folder does not exist yet in the fresh scratch directory, so the set has to
  // create it.
  SdkSet sdk(dir.path() + "/player", q, quiet());
  sdk.analytics().initialize();
  sdk.leaderboard().signIn(nullptr, alwaysAlive());
  sdk.leaderboard().reportScore("vexomirranking", 10, nullptr, alwaysAlive());
  NotificationChannel c;
  c.id = "BrisvaneHM";
  sdk.notifications().registerChannel(c);
  q.drain();
  EXPECT_TRUE(sdktest::exists(dir.file("player/analytics.jsonl")));
  EXPECT_TRUE(sdktest::exists(dir.file("player/leaderboard.json")));
  EXPECT_TRUE(sdktest::exists(dir.file("player/notifications.json")));
  // An empty log shows that no member had trouble saving or refused a call.
  EXPECT_TRUE(sdk.simLog().lines().empty());
}

TEST(SdkSet, ClockAndScreenCaptureCanBeSwapped) {
  MainQueue q;
  SdkSetOptions o = quiet();
  o.fixedClock = true;
  SdkSet sdk("", q, o);
  sdk.fixedClock().setUtcSeconds(0);
  EXPECT_EQ(sdk.clock().now().localEpochSeconds, 0);

  // Passed to the set by reference and read directly afterwards, so it must live as long as
  // captures are sent to it.
  struct Recorder : IScreenCapture {
    void capture(const std::string& name) override { names.push_back(name); }
    std::vector<std::string> names;
  } renderer;
  sdk.screenCapture().capture("a.png");
  sdk.useScreenCapture(renderer);
  sdk.screenCapture().capture("b.png");
  // Each name lands in one place only: "a.png" came before the swap and "b.png" after it. The
  // simulated capture stays readable although it is no longer in use.
  EXPECT_EQ(sdk.simScreenCapture().requests(), std::vector<std::string>{"a.png"});
  EXPECT_EQ(renderer.names, std::vector<std::string>{"b.png"});
}

}  // namespace
}  // namespace bv
