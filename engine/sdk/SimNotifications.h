// A simulated local-notification API.
//
// Channels and scheduled notifications live in notifications.json in the
// data directory, rewritten whole on every change, and are read back at
// start: like the platform's, they survive the game's restarts until
// cancelled. A damaged file is moved aside with one log line.
#pragma once

#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/sdk/ILog.h"
#include "core/sdk/INotifications.h"
#include "engine/sdk/DataFile.h"

namespace bv {

struct ScheduledNotification {
  int id = 0;
  std::string channelId;
  Notification notification;
};

class SimNotifications final : public INotifications {
 public:
  SimNotifications(MainQueue& queue, ILog& log, const std::string& dataDir);

  void registerChannel(const NotificationChannel& channel) override;
  int schedule(const Notification& notification, const std::string& channelId) override;
  void cancelAll() override;

  const std::vector<NotificationChannel>& channels() const { return channels_; }
  const std::vector<ScheduledNotification>& scheduled() const { return scheduled_; }
  int cancelCalls() const { return cancelCalls_; }

  static constexpr const char* kFileName = "notifications.json";

 private:
  void load();
  void save();
  const NotificationChannel* channel(const std::string& id) const;

  [[maybe_unused]] MainQueue& queue_;  // nothing comes back from this API
  ILog& log_;
  DataFile file_;
  std::vector<NotificationChannel> channels_;
  std::vector<ScheduledNotification> scheduled_;
  int nextId_ = 1;
  int cancelCalls_ = 0;
};

}  // namespace bv
