// The simulated social SDK, store review, attribution, vibration and screen
// capture.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "engine/sdk/SimAttribution.h"
#include "engine/sdk/SimScreenCapture.h"
#include "engine/sdk/SimSocial.h"
#include "engine/sdk/SimStoreReview.h"
#include "engine/sdk/SimVibration.h"
#include "engine/sdk/StdLog.h"

namespace bv {
namespace {

// --- social ------------------------------------------------------------------

TEST(SimSocial, InitCompletesThroughTheQueueAndStaysInitialised) {
  MainQueue q;
  StdLog log;
  SimSocial s(q, log);
  std::vector<std::string> got;
  // The callback carries no result, so it has to ask isInitialized(). The state must therefore be
  // settled before the callback runs.
  s.init([&] { got.push_back(s.isInitialized() ? "init ok" : "init failed"); }, nullptr, alwaysAlive());
  EXPECT_TRUE(got.empty());
  q.drain();
  EXPECT_EQ(got, std::vector<std::string>{"init ok"});
  s.activateApp();
  EXPECT_EQ(s.activations(), 1);
  EXPECT_TRUE(log.contains("social: app activated"));
}

// A failed init still calls back. Afterwards activations and app events leave no trace, while a
// login status request is still answered, with an error text, so a caller waiting for it does not
// hang.
TEST(SimSocial, AFailedInitLeavesItUninitialisedAndRefusesWork) {
  MainQueue q;
  StdLog log;
  SimSocial s(q, log);
  s.setInitFails(true);
  // Starts as true so that only a callback that ran and saw the failed state can turn it to false.
  bool initialisedAtCallback = true;
  s.init([&] { initialisedAtCallback = s.isInitialized(); }, nullptr, alwaysAlive());
  q.drain();
  EXPECT_FALSE(initialisedAtCallback);
  s.activateApp();
  EXPECT_EQ(s.activations(), 0);
  s.logAppEvent("LevelStart", std::nullopt, {{"fb_level", "3"}});
  EXPECT_TRUE(s.appEvents().empty());
  std::optional<SocialLoginStatus> status;
  s.retrieveLoginStatus([&](const SocialLoginStatus& r) { status = r; }, alwaysAlive());
  q.drain();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->error.empty());
}

// Having no user is an answer and not an error: failed is set while the error text stays empty.
// Once a returning user is configured, the same request yields that user's token and the SDK
// counts as logged in.
TEST(SimSocial, LoginStatusOfAReturningUserOrOfNone) {
  MainQueue q;
  StdLog log;
  SimSocial s(q, log);
  s.init(nullptr, nullptr, alwaysAlive());
  std::optional<SocialLoginStatus> status;
  // Made before the init was drained. One drain serves both, and the status comes back without an
  // error, so callers need not wait for the init callback first.
  s.retrieveLoginStatus([&](const SocialLoginStatus& r) { status = r; }, alwaysAlive());
  q.drain();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->error.empty());
  EXPECT_TRUE(status->failed);
  EXPECT_FALSE(s.isLoggedIn());

  s.setReturningUser("user-9", {"public_profile"});
  // Clears the first answer, or it could pass for the second.
  status.reset();
  s.retrieveLoginStatus([&](const SocialLoginStatus& r) { status = r; }, alwaysAlive());
  q.drain();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->failed);
  EXPECT_EQ(status->accessToken.userId, "user-9");
  EXPECT_TRUE(s.isLoggedIn());
}

TEST(SimSocial, SignInCoversTheGameAroundTheResultInOrder) {
  MainQueue q;
  StdLog log;
  SimSocial s(q, log);
  std::vector<std::string> got;
  s.init(nullptr, [&](bool shown) { got.push_back(shown ? "shown" : "hidden"); }, alwaysAlive());
  // Settles the init first. The emptiness check after the login call then also shows that init
  // alone does not call the visibility handler.
  q.drain();
  s.logInWithReadPermissions({"public_profile"},
                             [&](const SocialLoginResult& r) { got.push_back("result " + r.accessToken.userId); },
                             alwaysAlive());
  EXPECT_TRUE(got.empty());
  q.drain();
  // The game is hidden before the result arrives and shown again after it, so code in the result
  // callback runs while the game is still covered. No user was configured, so the simulation
  // supplies the id.
  EXPECT_EQ(got, (std::vector<std::string>{"hidden", "result sim-user-1", "shown"}));
  EXPECT_TRUE(s.isLoggedIn());
  // The token carries the permissions that were asked for.
  EXPECT_EQ(s.currentAccessToken().permissions, std::vector<std::string>{"public_profile"});
}

// The two outcomes must stay distinguishable: a cancel sets the flag and leaves the error empty,
// and an error does the reverse. Neither logs the user in.
TEST(SimSocial, CancelledAndFailedSignIns) {
  struct Case {
    SocialLoginOutcome outcome;
    bool cancelled;
    bool error;
  };
  // Queue, log and SDK are built anew for each case, so no login state carries over.
  for (const Case c : {Case{SocialLoginOutcome::Cancel, true, false}, Case{SocialLoginOutcome::Error, false, true}}) {
    MainQueue q;
    StdLog log;
    SimSocial s(q, log);
    s.init(nullptr, nullptr, alwaysAlive());
    s.setLoginOutcome(c.outcome);
    std::optional<SocialLoginResult> r;
    s.logInWithReadPermissions({"public_profile"}, [&](const SocialLoginResult& x) { r = x; }, alwaysAlive());
    q.drain();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cancelled, c.cancelled);
    EXPECT_EQ(!r->error.empty(), c.error);
    EXPECT_FALSE(s.isLoggedIn());
  }
}

// The predicate given to init() also guards the visibility handler for as long as it stays
// registered. Two handlers are registered, one requester is gone, and one change of visibility
// gives 0 and 1 calls. The final count of 1 shows that the dead handler was removed and not merely
// skipped.
TEST(SimSocial, AGoneComponentsVisibilityHandlerIsDroppedButTheSdkStateStays) {
  MainQueue q;
  StdLog log;
  SimSocial s(q, log);
  bool firstAlive = true;
  int firstCalls = 0, secondCalls = 0;
  s.init(nullptr, [&](bool) { ++firstCalls; }, [&] { return firstAlive; });
  q.drain();
  firstAlive = false;  // scene reload: that component is gone
  EXPECT_TRUE(s.isInitialized());
  // A second init() on an SDK that is already initialised still registers its handler, which a
  // reloaded scene depends on.
  s.init(nullptr, [&](bool) { ++secondCalls; }, alwaysAlive());
  s.setGameShown(false);
  q.drain();
  EXPECT_EQ(firstCalls, 0);
  EXPECT_EQ(secondCalls, 1);
  EXPECT_EQ(s.hideGameHandlerCount(), 1u);
}

TEST(SimSocial, AppEventsAreKeptAndLogged) {
  MainQueue q;
  StdLog log;
  SimSocial s(q, log);
  s.init(nullptr, nullptr, alwaysAlive());
  // nullopt means that the event has no value to sum, which is kept apart from a value of 0.
  s.logAppEvent("fb_mobile_level_achieved", std::nullopt, {{"fb_level", "12"}});
  ASSERT_EQ(s.appEvents().size(), 1u);
  EXPECT_EQ(s.appEvents()[0].name, "fb_mobile_level_achieved");
  EXPECT_FALSE(s.appEvents()[0].valueToSum);
  EXPECT_EQ(s.appEvents()[0].parameters.at("fb_level"), "12");
  // The log line joins the event name and its parameters as key=value.
  EXPECT_TRUE(log.contains("fb_mobile_level_achieved fb_level=12"));
}

// --- store review ------------------------------------------------------------

TEST(SimStoreReview, RequestThenLaunchShowsTheDialogOnce) {
  MainQueue q;
  StdLog log;
  SimStoreReview review(q, log);
  auto client = review.createClient();
  std::optional<ReviewErrorCode> requestCode, launchCode;
  // The callback copies the info out here, because the launch happens after the callback has
  // ended.
  ReviewInfo info;
  client->requestReviewFlow(
      [&](ReviewErrorCode c, const ReviewInfo& i) {
        requestCode = c;
        info = i;
      },
      alwaysAlive());
  EXPECT_FALSE(requestCode);
  q.drain();
  ASSERT_EQ(requestCode, ReviewErrorCode::NoError);
  client->launchReviewFlow(info, [&](ReviewErrorCode c) { launchCode = c; }, alwaysAlive());
  EXPECT_FALSE(launchCode);
  q.drain();
  EXPECT_EQ(launchCode, ReviewErrorCode::NoError);
  EXPECT_EQ(review.dialogsShown(), 1);
  // The same info a second time, or from another client, is refused.
  auto other = review.createClient();
  // An info is good for one launch, whichever client presents it. Both tries are answered through
  // the queue with InvalidRequest, and the dialog count stays at 1.
  for (IReviewClient* c : {client.get(), other.get()}) {
    launchCode.reset();
    c->launchReviewFlow(info, [&](ReviewErrorCode x) { launchCode = x; }, alwaysAlive());
    q.drain();
    EXPECT_EQ(launchCode, ReviewErrorCode::InvalidRequest);
  }
  EXPECT_EQ(review.dialogsShown(), 1);
  EXPECT_EQ(review.clientsCreated(), 2);
  EXPECT_TRUE(log.contains("store review: review dialog shown"));
}

// The callback runs on an error too and still hands over an info. Launching with it is refused, so
// a caller that ignores the code gets no dialog.
TEST(SimStoreReview, ARequestErrorGivesNoUsableInfo) {
  MainQueue q;
  StdLog log;
  SimStoreReview review(q, log);
  review.setRequestError(ReviewErrorCode::StoreNotFound);
  auto client = review.createClient();
  std::optional<ReviewErrorCode> code;
  ReviewInfo info;
  client->requestReviewFlow(
      [&](ReviewErrorCode c, const ReviewInfo& i) {
        code = c;
        info = i;
      },
      alwaysAlive());
  q.drain();
  EXPECT_EQ(code, ReviewErrorCode::StoreNotFound);
  std::optional<ReviewErrorCode> launched;
  client->launchReviewFlow(info, [&](ReviewErrorCode c) { launched = c; }, alwaysAlive());
  q.drain();
  EXPECT_EQ(launched, ReviewErrorCode::InvalidRequest);
  EXPECT_EQ(review.dialogsShown(), 0);
}

// The inner block destroys the service before its client is used. The queue and the log are
// declared before the client and so outlive it, but the client must not depend on the service
// object.
TEST(SimStoreReview, AClientMayOutliveTheServiceObject) {
  MainQueue q;
  StdLog log;
  std::unique_ptr<IReviewClient> client;
  {
    SimStoreReview review(q, log);
    client = review.createClient();
  }
  bool done = false;
  client->requestReviewFlow([&](ReviewErrorCode, const ReviewInfo&) { done = true; }, alwaysAlive());
  q.drain();
  EXPECT_TRUE(done);
}

// --- attribution, vibration, capture -------------------------------------------

TEST(SimAttribution, AnswersWithTheStatusOrWithALogLineOnly) {
  MainQueue q;
  StdLog log;
  SimAttribution a(q, log);
  a.setStatus(kTrackingDenied);
  std::optional<int> status;
  a.requestTrackingAuthorization([&](int s) { status = s; }, alwaysAlive());
  EXPECT_FALSE(status);
  q.drain();
  EXPECT_EQ(status, kTrackingDenied);

  // In this mode the request is answered by one log line and the callback is not called. The drain
  // below matters, since without it an empty status would prove nothing.
  a.setLogOnly(true);
  status.reset();
  log.clear();
  a.requestTrackingAuthorization([&](int s) { status = s; }, alwaysAlive());
  q.drain();
  EXPECT_FALSE(status);
  EXPECT_EQ(log.lines().size(), 1u);
  // Both requests count, including the one whose callback never ran.
  EXPECT_EQ(a.requests(), 2);
}

TEST(SimVibrationAndCapture, CountAndRecordRefusingNamesOutsideTheDataDirectory) {
  MainQueue q;
  StdLog log;
  SimVibration v(q);
  v.vibrate();
  v.vibrate();
  EXPECT_EQ(v.count(), 2);

  SimScreenCapture c(q, log);
  c.capture("12.5.png");
  // The five names add one log line each and no request. The accepted "12.5.png" shows that a dot
  // inside a name is fine, while "..", slashes and backslashes are refused.
  for (const char* bad : {"", "..", "../x.png", "/tmp/x.png", "a\\b.png"}) c.capture(bad);
  EXPECT_EQ(c.requests(), std::vector<std::string>{"12.5.png"});
  EXPECT_EQ(log.lines().size(), 5u);
}

}  // namespace
}  // namespace bv
