/*
 * Drives the social SDK through callbacks: creation leads to init, its answer to activation and a
 * status query, and that query's answer to a log line. When the SDK is already initialised, only
 * the hide handler and the activation are needed, and no status query follows. Asynchronous
 * requests carry a liveness check on a Ref, because their callbacks capture a bare this that may
 * be gone when the answer arrives.
 */
#include "services/SocialLogin.h"

#include <map>

#include "core/World.h"
#include "core/sdk/ILog.h"
#include "core/sdk/ISocial.h"

namespace bv {

ISocial* SocialLogin::sdk() const { return world().services().social; }

void SocialLogin::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

void SocialLogin::onCreate() {
  ISocial* s = sdk();
  if (!s) return;
  if (s->isInitialized()) {
    // The SDK covering the game must still stop time in this scene.
    s->addHideGameHandler([this](bool shown) { OnHideGame(shown); }, [r = Ref<SocialLogin>(this)] { return bool(r); });
    s->activateApp();
    return;
  }
  auto alive = [r = Ref<SocialLogin>(this)] { return bool(r); };
  s->init([this] { InitCallback(); }, [this](bool shown) { OnHideGame(shown); }, alive);
}

void SocialLogin::InitCallback() {
  ISocial* s = sdk();
  if (!s) return;
  // The callback also arrives after an unsuccessful init, so the SDK's state decides whether
  // activation and the status query may follow.
  if (!s->isInitialized()) {
    log("Failed to initialize the social SDK");
    return;
  }
  s->activateApp();
  ExpressLogin();
}

// Sets the scale to exactly 1 on return, not to whatever was in force before the SDK's screen
// opened.
void SocialLogin::OnHideGame(bool isGameShown) { world().time().setTimeScale(isGameShown ? 1.0f : 0.0f); }

void SocialLogin::ExpressLogin() {
  if (ISocial* s = sdk())
    s->retrieveLoginStatus([this](const SocialLoginStatus& r) { LoginStatusCallback(r); },
                           [r = Ref<SocialLogin>(this)] { return bool(r); });
}

void SocialLogin::LoginStatusCallback(const SocialLoginStatus& result) {
  // An error text takes precedence over the failed flag; the token is read only when neither is
  // present.
  if (!result.error.empty())
    log("Error: " + result.error);
  else if (result.failed)
    log("Failure: Access Token could not be retrieved");
  else
    log("Success: " + result.accessToken.userId);
}

void SocialLogin::Login() {
  if (ISocial* s = sdk())
    s->logInWithReadPermissions({kReadPermission}, [this](const SocialLoginResult& r) { AuthCallback(r); },
                                [r = Ref<SocialLogin>(this)] { return bool(r); });
}

void SocialLogin::AuthCallback(const SocialLoginResult& /*result*/) {
  ISocial* s = sdk();
  // The outcome is taken from the SDK's current state, not from the result passed in.
  if (!s || !s->isLoggedIn()) {
    log("User cancelled login");
    return;
  }
  const SocialAccessToken token = s->currentAccessToken();
  log(token.userId);
  for (const std::string& permission : token.permissions) log(permission);
}

void SocialLogin::levelEvent(const char* name, const std::string& level) {
  if (ISocial* s = sdk()) s->logAppEvent(name, std::nullopt, {{kLevelParameter, level}});
}

void SocialLogin::LogAchieveLevelEvent(const std::string& level) { levelEvent(kAchieveLevelEvent, level); }
void SocialLogin::LogLevelStartEvent(const std::string& level) { levelEvent(kLevelStartEvent, level); }
void SocialLogin::LogLevelFailedEvent(const std::string& level) { levelEvent(kLevelFailedEvent, level); }

}  // namespace bv
