// Reminder notifications for the time after the player left the game.
//
// On start it optionally replaces its list by a random series (one reminder
// every randomTimeInterval hours up to randomTimeMax, each a clone of a
// randomly chosen configured reminder, kept under this object), registers
// the channel "BrisvaneHM" and withdraws everything scheduled before. Every
// loss of focus schedules the whole list afresh from that moment (last to
// first); every gain of focus withdraws it all. So a reminder shows only if
// the game stays in the background until its time.
//
// A clone made for the series may carry a copy of this component (when the
// reminders sit on this object); that copy stays inert, so it never builds a
// series or schedules anything of its own.
#pragma once

#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class LocalNotice;
struct NotificationChannel;

class LocalNotification : public Comp<LocalNotification> {
 public:
  static constexpr const char* kChannelId = "BrisvaneHM";
  static constexpr const char* kChannelName = "BrisvaneHM";
  static constexpr const char* kChannelDescription = "Generic notifications";

  std::vector<Ref<LocalNotice>> notifications;  // the reminders; replaced at start by the random series
  bool useRandomTime = false;   // build the random series at start
  int randomTimeInterval = 12;  // hours between two reminders of the series; 1 or more
  int randomTimeMax = 120;      // hours the series covers

  void IsDone() {}
  // Cancels every notification of the game, scheduled and shown.
  void RemoveNotify();
  // The channel this component registers.
  static NotificationChannel channel();
  // True for the inert copy inside a random-series clone.
  bool isSeriesCopy() const { return seriesCopy_; }

  void onStart() override;
  void onAppFocus(bool focused) override;
  void visitRefs(RefVisitor& v) override { v(notifications); }

 private:
  void BuildRandomSeries();
  void ScheduleAll();
  void log(const std::string& line) const;

  bool seriesCopy_ = false;
};

}  // namespace bv
