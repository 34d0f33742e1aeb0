// The social network SDK: initialisation, app activation, sign-in with read
// permissions, and app events.
//
// Process-wide: initialisation and the signed-in user live in the SDK and
// outlive scene loads. Callbacks arrive later on the main thread (through the
// MainQueue), never inside the call, and only while `alive` answers true. The
// game-visibility callback given to init() stays registered until its
// `alive` answers false: the SDK calls it with false when it covers the game
// with its own screens and with true when the game shows again.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/sdk/AliveFn.h"

namespace bv {

// What the game may read of the current access token (the token text itself
// stays inside the SDK).
struct SocialAccessToken {
  std::string userId;                    // empty when there is no token
  std::vector<std::string> permissions;  // granted read permissions
};

// The answer to a returning user's login-status request.
struct SocialLoginStatus {
  std::string error;  // non-empty when the request itself failed
  bool failed = false;  // no token could be retrieved
  SocialAccessToken accessToken;
};

// The answer to an explicit sign-in.
struct SocialLoginResult {
  std::string error;  // non-empty when the sign-in failed
  bool cancelled = false;
  SocialAccessToken accessToken;
};

class ISocial {
 public:
  virtual ~ISocial() = default;
  virtual bool isInitialized() const = 0;
  // `onInitComplete` runs when initialisation ended (check isInitialized()
  // to see whether it worked); `onHideGame(isGameShown)` as above.
  virtual void init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideGame,
                    AliveFn alive) = 0;
  // Registers a further game-visibility callback: the SDK keeps calling the
  // ones of earlier scenes' components, which are gone after a reload.
  virtual void addHideGameHandler(std::function<void(bool isGameShown)> onHideGame, AliveFn alive) = 0;
  // Reports that the app came to the front (install and session tracking).
  virtual void activateApp() = 0;
  // Asks for the login of a returning user, without any dialog.
  virtual void retrieveLoginStatus(std::function<void(const SocialLoginStatus&)> done, AliveFn alive) = 0;
  virtual void logInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const SocialLoginResult&)> done, AliveFn alive) = 0;
  virtual bool isLoggedIn() const = 0;
  virtual SocialAccessToken currentAccessToken() const = 0;
  // An app event: a name, an optional value to sum, text parameters.
  virtual void logAppEvent(const std::string& name, std::optional<double> valueToSum,
                           const std::map<std::string, std::string>& parameters) = 0;
};

}  // namespace bv
