// Social sign-in over the simulated social SDK: initialisation, app
// activation, the returning user's login status, explicit sign-in, the game
// being covered by the SDK, and the three level events.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/World.h"
#include "services/SocialLogin.h"
#include "support/GameFixture.h"

namespace bv {
namespace {

// Runs SocialLogin against a simulated SDK and reads the results from its log, its counters and
// the world's time scale. Each scene owns a new world, so the once-per-process initialisation
// starts afresh. Tests set the SDK's answers before the step that uses them, then run frames so
// that replies can arrive. Hiding the game sets the time scale to 0 and showing it sets 1.
struct SocialScene {
  test::GameWorld g;
  SimSocial& sim() { return g.sdk->simSocial(); }
  StdLog& log() { return g.sdk->simLog(); }
  SocialLogin* add() { return g.w().createObject("Social")->addComponent<SocialLogin>(); }
};

TEST(SocialLogin, FirstCreationInitialisesActivatesAndAsksForTheLoginStatus) {
  struct Case {
    const char* name;
    bool initFails;
    const char* returningUser;  // empty: none
    const char* expectedLine;
    int activations;
  };
  const Case cases[] = {
      {"returning user", false, "player-42", "Success: player-42", 1},
      {"no returning user", false, "", "Failure: Access Token could not be retrieved", 1},
      {"initialisation fails", true, "player-42", "Failed to initialize the social SDK", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocialScene s;
    s.sim().setInitFails(c.initFails);
    if (*c.returningUser) s.sim().setReturningUser(c.returningUser, {"public_profile"});
    s.add();
    s.g.frames(2);
    EXPECT_TRUE(s.log().contains(c.expectedLine));
    EXPECT_EQ(s.sim().activations(), c.activations);
    // The equality checks both directions: the status request must appear after a good
    // initialisation and must be absent after a failed one.
    EXPECT_EQ(s.log().contains("login status requested"), !c.initFails) << "no sign-in after a failed init";
  }
}

TEST(SocialLogin, ALoginStatusErrorIsLoggedWithItsText) {
  SocialScene s;
  s.sim().setInitFails(true);
  SocialLogin* social = s.add();
  s.g.frames(1);
  // Start skips the status request when initialisation fails, so the test calls ExpressLogin
  // itself to reach the error reply.
  social->ExpressLogin();
  s.g.frames(1);
  EXPECT_TRUE(s.log().contains("Error: the social SDK is not initialised"));
}

TEST(SocialLogin, ALaterSceneOnlyReportsActivation) {
  SocialScene s;
  s.g.w().registerScene("Game", [](World& w) { w.createObject("Social")->addComponent<SocialLogin>(); });
  s.g.w().loadSceneNow("Game");
  s.g.frames(2);
  // Lines are counted, not just looked for, because a second request after the reload would write
  // the same text again.
  const size_t statusRequests = std::count_if(s.log().lines().begin(), s.log().lines().end(), [](const std::string& l) {
    return l.find("login status requested") != std::string::npos;
  });
  EXPECT_EQ(statusRequests, 1u);
  // The reload runs the registered builder again and makes a new component while the SDK keeps its
  // state: activations rise to 2 but status requests stay at 1.
  s.g.w().reloadScene();
  s.g.frames(2);
  EXPECT_EQ(s.sim().activations(), 2);
  EXPECT_EQ(std::count_if(s.log().lines().begin(), s.log().lines().end(),
                          [](const std::string& l) { return l.find("login status requested") != std::string::npos; }),
            1) << "the returning user is asked for once per process";
  // The SDK covering the game still stops time in the reloaded scene.
  s.sim().setGameShown(false);
  s.g.frames(1);
  EXPECT_EQ(s.g.w().time().timeScale(), 0.0f);
  s.sim().setGameShown(true);
  s.g.frames(1);
  EXPECT_EQ(s.g.w().time().timeScale(), 1.0f);
}

TEST(SocialLogin, TheGameStopsWhileTheSdkCoversIt) {
  SocialScene s;
  s.add();
  s.g.frames(2);
  s.sim().setGameShown(false);
  s.g.frames(1);
  EXPECT_EQ(s.g.w().time().timeScale(), 0.0f);
  s.sim().setGameShown(true);
  s.g.frames(1);
  EXPECT_EQ(s.g.w().time().timeScale(), 1.0f);
  // Also when the game had been paused before it was covered.
  s.g.w().time().setTimeScale(0.0f);
  // Both changes happen before the next frame. Showing the game writes 1 and does not bring back
  // the 0 that was set before it was covered.
  s.sim().setGameShown(false);
  s.sim().setGameShown(true);
  s.g.frames(1);
  EXPECT_EQ(s.g.w().time().timeScale(), 1.0f);
}

TEST(SocialLogin, SignInLogsTheUserAndPermissionsOrTheCancel) {
  {
    SocialScene s;
    SocialLogin* social = s.add();
    s.g.frames(2);
    s.sim().setLoginUserId("player-7");
    social->Login();
    s.g.frames(2);
    const auto& lines = s.log().lines();
    auto at = std::find(lines.begin(), lines.end(), "player-7");
    // The checks go in this order because at + 1 is valid only when the user line was found, and
    // may be read only when another line follows.
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "public_profile") << "one line per granted permission, after the user";
    EXPECT_EQ(s.g.w().time().timeScale(), 1.0f) << "the dialog gives the game back";
  }
  {
    // A second scene starts with an empty log, so nothing from the successful sign-in can mix with
    // the cancel.
    SocialScene s;
    SocialLogin* social = s.add();
    s.g.frames(2);
    s.sim().setLoginOutcome(SocialLoginOutcome::Cancel);
    social->Login();
    s.g.frames(2);
    EXPECT_TRUE(s.log().contains("User cancelled login"));
  }
}

TEST(SocialLogin, LevelEventsCarryTheLevelAsFbLevel) {
  SocialScene s;
  SocialLogin* social = s.add();
  s.g.frames(2);
  // No frame runs before the events are read, so each call must record its event at once. The
  // level is passed as text.
  social->LogAchieveLevelEvent("7");
  social->LogLevelStartEvent("8");
  social->LogLevelFailedEvent("9");
  const auto& events = s.sim().appEvents();
  ASSERT_EQ(events.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"fb_mobile_level_achieved", "7"}, {"LevelStart", "8"}, {"LevelFailed", "9"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].name, expected[i].first);
    // The level travels only as a parameter; a value to sum would be a separate number on the
    // event, and it must be absent.
    EXPECT_FALSE(events[i].valueToSum.has_value());
    EXPECT_EQ(events[i].parameters, (std::map<std::string, std::string>{{"fb_level", expected[i].second}}));
  }
}

}  // namespace
}  // namespace bv
