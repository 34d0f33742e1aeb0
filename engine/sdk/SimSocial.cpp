/*
 * Plays the social SDK from in-memory state. init() sets the flag that activation, login status,
 * sign-in and event logging test first; without it they refuse the call or report an error. Login
 * status and sign-in both write token_ at once, while their results reach the caller later through
 * the MainQueue.
 */
#include "engine/sdk/SimSocial.h"

#include <sstream>

namespace bv {

SimSocial::SimSocial(MainQueue& queue, ILog& log) : queue_(queue), log_(log) {}

void SimSocial::init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame, AliveFn alive) {
  // Once set, the flag stays: a repeated init() logs nothing more, but still adds its handler and
  // completes.
  if (!initialized_) {
    if (initFails_) {
      log_.line("social: initialisation failed");
    } else {
      initialized_ = true;
      log_.line("social: initialised");
    }
  }
  hideGame_.add(std::move(onHideGame), alive);
  // Completion is posted even when initialisation failed, so the callback proves nothing by
  // itself; isInitialized() tells the two apart.
  postIfAlive(queue_, std::move(alive), std::move(onInitComplete));
}

void SimSocial::activateApp() {
  if (!initialized_) {
    log_.line("social: app activation before initialisation ignored");
    return;
  }
  ++activations_;
  log_.line("social: app activated");
}

void SimSocial::setReturningUser(const std::string& userId, std::vector<std::string> permissions) {
  returning_ = {userId, std::move(permissions)};
}

void SimSocial::retrieveLoginStatus(std::function<void(const SocialLoginStatus&)> done, AliveFn alive) {
  SocialLoginStatus status;
  if (!initialized_) {
    status.error = "the social SDK is not initialised";
  } else if (returning_.userId.empty()) {
    // No returning user is reported by this flag alone, leaving error empty.
    status.failed = true;
  } else {
    // The request itself signs the user in. logOut() clears token_ but not returning_, so a later
    // request signs the same user in again.
    token_ = returning_;
    status.accessToken = token_;
  }
  log_.line(std::string("social: login status requested: ") +
            (!status.error.empty() ? "error" : status.failed ? "no returning user" : "returning user"));
  postIfAlive(queue_, std::move(alive), std::move(done), status);
}

void SimSocial::logInWithReadPermissions(const std::vector<std::string>& permissions,
                                         std::function<void(const SocialLoginResult&)> done, AliveFn alive) {
  SocialLoginResult result;
  if (!initialized_) {
    result.error = "the social SDK is not initialised";
    log_.line("social: sign-in before initialisation refused");
    postIfAlive(queue_, std::move(alive), std::move(done), result);
    return;
  }
  // Cancel and Error leave token_ alone, so a user signed in earlier stays signed in.
  switch (loginOutcome_) {
    case SocialLoginOutcome::Success:
      token_ = {loginUserId_, permissions};
      result.accessToken = token_;
      break;
    case SocialLoginOutcome::Cancel:
      result.cancelled = true;
      break;
    case SocialLoginOutcome::Error:
      result.error = "sign-in failed";
      break;
  }
  log_.line("social: sign-in dialog shown");
  // The dialog covers the game while it is up.
  hideGame_.post(queue_, false);
  postIfAlive(queue_, std::move(alive), std::move(done), result);
  hideGame_.post(queue_, true);
}

void SimSocial::setGameShown(bool shown) { hideGame_.post(queue_, shown); }

void SimSocial::logAppEvent(const std::string& name, std::optional<double> valueToSum,
                            const std::map<std::string, std::string>& parameters) {
  if (!initialized_) {
    log_.line("social: app event " + name + " before initialisation dropped");
    return;
  }
  events_.push_back({name, valueToSum, parameters});
  std::ostringstream line;
  line << "social: app event " << name;
  if (valueToSum) line << " value " << *valueToSum;
  // The map yields parameters in key order, as in "social: app event buy value 2.5 a=1 b=2".
  for (const auto& [k, v] : parameters) line << ' ' << k << '=' << v;
  log_.line(line.str());
}

}  // namespace bv
