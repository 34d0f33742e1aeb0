// A simulated social network SDK.
//
// Process-wide state (initialised, the signed-in user and token) lives here
// and outlives scene loads. init() completes at once, its callback coming
// through the MainQueue; a sign-in covers the game with the SDK's dialog
// (game-visibility callbacks false, then true around the result). What it
// does is written to the log, one line each, as a real SDK's console shows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/sdk/ILog.h"
#include "core/sdk/ISocial.h"
#include "engine/sdk/SdkHandlerList.h"

namespace bv {

enum class SocialLoginOutcome : uint8_t { Success, Cancel, Error };

struct SocialAppEvent {
  std::string name;
  std::optional<double> valueToSum;
  std::map<std::string, std::string> parameters;
};

class SimSocial final : public ISocial {
 public:
  SimSocial(MainQueue& queue, ILog& log);

  bool isInitialized() const override { return initialized_; }
  void init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame, AliveFn alive) override;
  void addHideGameHandler(std::function<void(bool)> onHideGame, AliveFn alive) override {
    hideGame_.add(std::move(onHideGame), std::move(alive));
  }
  void activateApp() override;
  void retrieveLoginStatus(std::function<void(const SocialLoginStatus&)> done, AliveFn alive) override;
  void logInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const SocialLoginResult&)> done, AliveFn alive) override;
  bool isLoggedIn() const override { return !token_.userId.empty(); }
  SocialAccessToken currentAccessToken() const override { return token_; }
  void logAppEvent(const std::string& name, std::optional<double> valueToSum,
                   const std::map<std::string, std::string>& parameters) override;

  // Test controls.
  void setInitFails(bool fails) { initFails_ = fails; }
  // A returning user: the login-status request finds this user's token.
  void setReturningUser(const std::string& userId, std::vector<std::string> permissions);
  void setLoginOutcome(SocialLoginOutcome outcome) { loginOutcome_ = outcome; }
  // The user id an explicit sign-in gives.
  void setLoginUserId(const std::string& userId) { loginUserId_ = userId; }
  // The SDK covers (false) or uncovers (true) the game on its own.
  void setGameShown(bool shown);
  void logOut() { token_ = {}; }

  int activations() const { return activations_; }
  const std::vector<SocialAppEvent>& appEvents() const { return events_; }
  size_t hideGameHandlerCount() { return hideGame_.size(); }

 private:
  MainQueue& queue_;
  ILog& log_;
  bool initialized_ = false;
  bool initFails_ = false;
  SocialLoginOutcome loginOutcome_ = SocialLoginOutcome::Success;
  std::string loginUserId_ = "sim-user-1";
  SocialAccessToken returning_;  // empty userId: none
  SocialAccessToken token_;      // the signed-in user's
  int activations_ = 0;
  std::vector<SocialAppEvent> events_;
  SdkHandlerList<bool> hideGame_;
};

}  // namespace bv
