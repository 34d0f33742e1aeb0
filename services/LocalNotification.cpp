/*
 * Keeps pending reminders in step with focus: a focus change first cancels everything, and losing
 * focus then schedules the list as it stands. Start-up settles that list once, so random picks
 * stay fixed for the life of the component. The notification service, clock and log are optional,
 * and the steps that need a missing one are skipped. A series copy returns early from both hooks,
 * because cancelAll reaches beyond one component's reminders and a copy would wipe what the real
 * one scheduled.
 */
#include "services/LocalNotification.h"

#include <string>

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/sdk/IClock.h"
#include "core/sdk/ILog.h"
#include "core/sdk/INotifications.h"
#include "services/LocalNotice.h"

namespace bv {

NotificationChannel LocalNotification::channel() {
  NotificationChannel c;
  c.id = kChannelId;
  c.name = kChannelName;
  c.description = kChannelDescription;
  c.importance = NotificationImportance::Default;
  c.canBypassDnd = false;
  c.canShowBadge = false;
  c.enableLights = false;
  c.enableVibration = false;
  c.vibrationPattern.clear();
  c.lockScreenVisibility = LockScreenVisibility::Private;
  return c;
}

void LocalNotification::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

void LocalNotification::onStart() {
  if (seriesCopy_) return;
  if (useRandomTime) BuildRandomSeries();
  if (INotifications* api = world().services().notifications) api->registerChannel(channel());
  RemoveNotify();
}

void LocalNotification::onAppFocus(bool focused) {
  if (seriesCopy_) return;
  RemoveNotify();
  if (!focused) ScheduleAll();
}

void LocalNotification::RemoveNotify() {
  if (INotifications* api = world().services().notifications) api->cancelAll();
}

void LocalNotification::BuildRandomSeries() {
  std::vector<Ref<LocalNotice>> series;
  // Must come before the division below, which an interval of 0 would break.
  if (randomTimeInterval < 1) {
    log("LocalNotification: randomTimeInterval must be 1 or more, it is " + std::to_string(randomTimeInterval) +
        "; no reminders are scheduled");
    notifications = std::move(series);
    return;
  }
  // Integer division drops the remainder: 120 / 12 gives 10 slots, and so does 130 / 12. A maximum
  // below the interval gives no slots, so the list ends up empty.
  const int n = randomTimeMax / randomTimeInterval;
  if (n > 0 && notifications.empty()) {
    log("LocalNotification: the random series needs at least one configured reminder; none is scheduled");
    notifications = std::move(series);
    return;
  }

  // Clone every pick first and parent the clones afterwards: when the
  // reminders sit on this object (or above it), a clone made after another
  // was parented here would copy the earlier clones too.
  struct Made {
    GameObject* clone;
    Vec3 pos, scale;
    Quat rot;
  };
  std::vector<Made> made;
  for (int i = 0; i < n; ++i) {
    // Drawn with replacement, so one reminder can fill several slots and others none.
    const int r = Random::range(0, static_cast<int>(notifications.size()));
    LocalNotice* picked = notifications[static_cast<size_t>(r)].get();
    if (!picked) {
      log("LocalNotification: reminder " + std::to_string(r) + " is not set; slot " + std::to_string(i) +
          " of the random series stays empty");
      continue;
    }
    GameObject* tpl = picked->gameObject();
    // Which of the template's notices was picked, so the clone's twin is taken.
    const std::vector<LocalNotice*> own = tpl->getComponents<LocalNotice>();
    size_t k = 0;
    while (k < own.size() && own[k] != picked) ++k;

    GameObject* clone = world().instantiate(*tpl);
    // A copy of this component inside the clone must never act on its own.
    for (LocalNotification* copy : clone->getComponentsInChildren<LocalNotification>(true)) copy->seriesCopy_ = true;
    const std::vector<LocalNotice*> twins = clone->getComponents<LocalNotice>();
    if (k >= twins.size()) {
      world().destroy(clone);
      continue;
    }
    LocalNotice* notice = twins[k];
    // Only the hours are overwritten. With an interval of 12, slot i = 2 and a template of 30
    // minutes, the reminder fires 36 hours 30 minutes after focus is lost.
    notice->hours = randomTimeInterval * (i + 1);  // <= randomTimeMax: no overflow
    series.emplace_back(notice);
    made.push_back({clone, tpl->transform().localPosition(), tpl->transform().localScale(),
                    tpl->transform().localRotation()});
  }
  for (const Made& m : made) {
    m.clone->transform().setParent(&transform(), false);
    // Puts the template's own local values back under the new parent, so the clone sits relative
    // to this object as the template sat relative to its parent.
    m.clone->transform().setLocalPose(m.pos, m.rot);
    m.clone->transform().setLocalScale(m.scale);
  }
  notifications = std::move(series);
}

void LocalNotification::ScheduleAll() {
  INotifications* api = world().services().notifications;
  IClock* clock = world().services().clock;
  if (!api || !clock) return;
  // One clock reading serves the whole list, so all delays count from the same moment.
  const LocalDateTime now = clock->now();
  // The decrement inside the test lets an unsigned index run down to 0: size 3 visits 2, 1, 0, and
  // an empty list never enters.
  for (size_t i = notifications.size(); i-- > 0;) {
    const LocalNotice* notice = notifications[i].get();
    if (!notice) continue;
    Notification n;
    n.title = notice->title;
    n.text = notice->text;
    n.fireTime = addSeconds(addMinutes(addHours(now, notice->hours), notice->minutes), notice->seconds);
    api->schedule(n, kChannelId);
  }
}

}  // namespace bv
