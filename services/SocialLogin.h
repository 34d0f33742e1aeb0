// The social network SDK: initialisation, app activation, the login status
// of a returning user, an explicit sign-in and three level events.
//
// Acts once on creation; the SDK holds the sign-in across scene loads and
// answers later through the MainQueue. Every outcome is one log line. The
// only effect on play: while the SDK covers the game with its own screens
// the global time scale is 0, and 1 again when the game shows.
#pragma once

#include <string>

#include "core/Component.h"

namespace bv {

class ISocial;
struct SocialLoginStatus;
struct SocialLoginResult;

class SocialLogin : public Comp<SocialLogin> {
 public:
  static constexpr const char* kReadPermission = "public_profile";
  static constexpr const char* kLevelParameter = "fb_level";
  static constexpr const char* kAchieveLevelEvent = "fb_mobile_level_achieved";
  static constexpr const char* kLevelStartEvent = "LevelStart";
  static constexpr const char* kLevelFailedEvent = "LevelFailed";

  // Sign-in with the read permission "public_profile".
  void Login();
  // Asks for a returning user's login status.
  void ExpressLogin();
  void LogAchieveLevelEvent(const std::string& level);
  void LogLevelStartEvent(const std::string& level);
  void LogLevelFailedEvent(const std::string& level);

  void onCreate() override;

 private:
  ISocial* sdk() const;
  void InitCallback();
  void OnHideGame(bool isGameShown);
  void LoginStatusCallback(const SocialLoginStatus& result);
  void AuthCallback(const SocialLoginResult& result);
  void levelEvent(const char* name, const std::string& level);
  void log(const std::string& line) const;
};

}  // namespace bv
