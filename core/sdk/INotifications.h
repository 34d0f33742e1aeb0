// The local-notification API: channels, scheduling at a local date and
// time, cancelling all of the game's notifications.
//
// Fire and forget: the game does not examine outcomes. What is scheduled
// stays with the platform across launches until cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sdk/IClock.h"

namespace bv {

// The API's scale: none 0, low 2, default 3, high 4.
enum class NotificationImportance : int { None = 0, Low = 2, Default = 3, High = 4 };

// The API's scale: secret -1, private 0, public 1.
enum class LockScreenVisibility : int { Secret = -1, Private = 0, Public = 1 };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  NotificationImportance importance = NotificationImportance::Default;
  bool canBypassDnd = false;
  bool canShowBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  std::vector<int64_t> vibrationPattern;  // milliseconds, off/on pairs; empty = none
  LockScreenVisibility lockScreenVisibility = LockScreenVisibility::Private;
};

struct Notification {
  std::string title;
  std::string text;
  LocalDateTime fireTime;
  std::string smallIcon;  // empty: the platform's default
  std::string largeIcon;  // empty: the platform's default
  int64_t repeatIntervalSeconds = 0;  // 0: no repeat
  bool autoCancel = false;            // dismiss when tapped
  std::string group;                  // empty: no group
  bool groupSummary = false;
  int number = 0;  // badge number
  std::string intentData;
};

class INotifications {
 public:
  virtual ~INotifications() = default;
  // Registers (or updates) a channel.
  virtual void registerChannel(const NotificationChannel& channel) = 0;
  // Schedules on a registered channel; returns the notification's id, or -1
  // when refused (unknown channel, invalid fire time).
  virtual int schedule(const Notification& notification, const std::string& channelId) = 0;
  // Cancels every notification of the game, scheduled and already shown.
  virtual void cancelAll() = 0;
};

}  // namespace bv
