// Reminder notifications over the simulated notification API: the channel,
// the random series, cancel on start and on focus gain, scheduling on focus
// loss from last to first, and the file in the data directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/World.h"
#include "services/LocalNotice.h"
#include "services/LocalNotification.h"
#include "support/GameFixture.h"

namespace bv {
namespace {

// The title does triple duty in the fixture: it names the reminder's object, becomes the
// notification's title, and with " body" added its text. That lets a test recognise each scheduled
// entry by title alone.
struct NoticeData {
  const char* title;
  int hours, minutes, seconds;
};

// A game world with one LocalNotification and its reminders, not yet started. Tests set fields on
// `notes` after construction and then run a frame, because the component reads its settings when
// it starts.
struct NotificationScene {
  test::GameWorld g;
  LocalNotification* notes = nullptr;
  GameObject* holder = nullptr;

  // The reminders on objects of their own, children of the component's object.
  explicit NotificationScene(const std::vector<NoticeData>& notices, bool onOwnObject = false) {
    holder = g.w().createObject("Notifications");
    notes = holder->addComponent<LocalNotification>();
    for (const NoticeData& s : notices) {
      GameObject* o = onOwnObject ? holder : g.w().createObject(s.title, &holder->transform());
      auto* n = o->addComponent<LocalNotice>();
      n->title = s.title;
      n->text = std::string(s.title) + " body";
      n->hours = s.hours;
      n->minutes = s.minutes;
      n->seconds = s.seconds;
      // The order of `notices` becomes the component's own order, which the last-to-first tests
      // count on.
      notes->notifications.emplace_back(n);
    }
  }
  SimNotifications& sim() { return g.sdk->simNotifications(); }
  LocalDateTime now() { return g.sdk->clock().now(); }
  // Seconds from now to each scheduled notification, in scheduling order.
  std::vector<int64_t> offsets() {
    std::vector<int64_t> out;
    // Measured against the simulated clock, which does not run by itself between scheduling and
    // this call, so tests can compare exact seconds.
    for (const auto& s : sim().scheduled()) out.push_back(s.notification.fireTime.utcSeconds() - now().utcSeconds());
    return out;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& s : sim().scheduled()) out.push_back(s.notification.title);
    return out;
  }
};

constexpr int64_t kHour = 3600;

TEST(LocalNotification, StartRegistersTheChannelAndWithdrawsAnEarlierRunsNotifications) {
  NotificationScene s({{"A", 1, 0, 0}});
  s.sim().registerChannel(LocalNotification::channel());
  Notification old;
  old.title = "from the last run";
  old.fireTime = addHours(s.now(), 2);
  // The channel is registered first so that this call has one to schedule on. The assertion
  // matters too: if nothing had been scheduled, the empty list after the frame would prove
  // nothing.
  ASSERT_GE(s.sim().schedule(old, LocalNotification::kChannelId), 0);
  s.g.frames(1);
  EXPECT_TRUE(s.sim().scheduled().empty());

  // Registered once by the test and again by the component at its start, yet there is one channel,
  // so the same id must not add a second entry.
  ASSERT_EQ(s.sim().channels().size(), 1u);
  const NotificationChannel& c = s.sim().channels()[0];
  EXPECT_EQ(c.id, "BrisvaneHM");
  EXPECT_EQ(c.name, "BrisvaneHM");
  EXPECT_EQ(c.description, "Generic notifications");
  EXPECT_EQ(static_cast<int>(c.importance), 3);
  EXPECT_FALSE(c.canBypassDnd);
  EXPECT_FALSE(c.canShowBadge);
  EXPECT_FALSE(c.enableLights);
  EXPECT_FALSE(c.enableVibration);
  EXPECT_TRUE(c.vibrationPattern.empty());
  EXPECT_EQ(static_cast<int>(c.lockScreenVisibility), 0);
}

TEST(LocalNotification, WithoutTheRandomSeriesTheConfiguredRemindersAreScheduledLastToFirst) {
  NotificationScene s({{"A", 1, 0, 0}, {"B", 0, 30, 0}, {"C", 2, 5, 7}});
  s.g.frames(1);
  s.g.w().appFocus(false);
  // The order is that of the configuration reversed, not that of the times: C fires after 7507
  // seconds, B after 1800 and A after 3600.
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(s.offsets(), (std::vector<int64_t>{2 * kHour + 5 * 60 + 7, 30 * 60, kHour}));
  for (const auto& sched : s.sim().scheduled()) {
    const Notification& n = sched.notification;
    EXPECT_EQ(sched.channelId, "BrisvaneHM");
    EXPECT_EQ(n.text, n.title + " body");
    EXPECT_TRUE(n.smallIcon.empty());
    EXPECT_TRUE(n.largeIcon.empty());
    EXPECT_EQ(n.repeatIntervalSeconds, 0);
    EXPECT_FALSE(n.autoCancel);
    EXPECT_TRUE(n.group.empty());
    EXPECT_FALSE(n.groupSummary);
    EXPECT_EQ(n.number, 0);
    EXPECT_TRUE(n.intentData.empty());
  }
}

TEST(LocalNotification, TheDefaultRandomSeriesIsTenRemindersTwelveHoursApart) {
  Random::seed(3);
  NotificationScene s({{"A", 0, 5, 10}, {"B", 9, 0, 30}});
  s.notes->useRandomTime = true;
  s.g.frames(1);
  ASSERT_EQ(s.notes->notifications.size(), 10u);
  s.g.w().appFocus(false);
  ASSERT_EQ(s.sim().scheduled().size(), 10u);
  // What a picked reminder adds to its slot in the series. B contributes 30 seconds although it is
  // set to 9 hours, because the series supplies the hours and only minutes and seconds are kept.
  const std::map<std::string, int64_t> extra = {{"A", 5 * 60 + 10}, {"B", 30}};
  const std::vector<std::string> titles = s.titles();
  const std::vector<int64_t> offsets = s.offsets();
  std::map<std::string, int> picks;
  for (size_t k = 0; k < 10; ++k) {
    const int64_t i = 9 - static_cast<int64_t>(k);  // scheduled from the last to the first
    // For k = 0 the reminder is i = 9, due after 10 times 12 hours, or 432000 seconds, plus 310
    // for A or 30 for B. at() throws on a title that was never configured.
    EXPECT_EQ(offsets[k], 12 * kHour * (i + 1) + extra.at(titles[k])) << "reminder " << i;
    ++picks[titles[k]];
  }
  EXPECT_EQ(picks["A"] + picks["B"], 10);
  EXPECT_GT(picks["A"], 0) << "with seed 3 both reminders are picked";
  EXPECT_GT(picks["B"], 0);
}

TEST(LocalNotification, SeriesShorterThanOneIntervalOrWithABadIntervalScheduleNothing) {
  struct Case {
    const char* name;
    int interval, max;
    bool logged;
  };
  // The series length is max divided by interval in whole numbers: 11 / 12 gives 0 and -24 / 12
  // gives -2, both simply empty. An interval of 0 or less cannot be divided by sensibly, so it is
  // also logged.
  for (const Case c : {Case{"max below interval", 12, 11, false}, Case{"negative max", 12, -24, false},
                       Case{"zero interval", 0, 120, true}, Case{"negative interval", -3, 120, true}}) {
    SCOPED_TRACE(c.name);
    NotificationScene s({{"A", 1, 0, 0}});
    s.notes->useRandomTime = true;
    s.notes->randomTimeInterval = c.interval;
    s.notes->randomTimeMax = c.max;
    s.g.frames(1);
    // The configured reminder goes as well; an empty series does not fall back to it.
    EXPECT_TRUE(s.notes->notifications.empty());
    s.g.w().appFocus(false);
    EXPECT_TRUE(s.sim().scheduled().empty());
    EXPECT_EQ(s.g.sdk->simLog().contains("randomTimeInterval must be 1 or more"), c.logged);
  }
}

TEST(LocalNotification, ARandomSeriesWithNothingToChooseFromIsEmpty) {
  NotificationScene s({});
  s.notes->useRandomTime = true;
  s.g.frames(1);
  s.g.w().appFocus(false);
  EXPECT_TRUE(s.sim().scheduled().empty());
  EXPECT_TRUE(s.g.sdk->simLog().contains("at least one configured reminder"));
}

TEST(LocalNotification, RemindersOnTheComponentsOwnObjectNeverMultiply) {
  Random::seed(1);
  NotificationScene s({{"A", 0, 1, 0}, {"B", 0, 2, 0}}, /*onOwnObject=*/true);
  s.notes->useRandomTime = true;
  // Counted before the first frame, since the clones are made when the component starts.
  const size_t objectsBefore = s.g.w().objectCount();
  s.g.frames(2);  // the series at the first frame; a copy acting would start at the second
  // Fatal: copies that act would multiply tenfold with every further frame.
  ASSERT_EQ(s.g.w().objectCount(), objectsBefore + 10) << "one clone per reminder of the series";
  // Sharing the holder means that cloning a reminder clones the holder, with its LocalNotification
  // and any children it has by then. Ten childless clones show that none was copied from a holder
  // already carrying others.
  EXPECT_EQ(s.holder->transform().childCount(), 10);
  for (int i = 0; i < s.holder->transform().childCount(); ++i) {
    GameObject* clone = s.holder->transform().child(i)->gameObject();
    EXPECT_EQ(clone->transform().childCount(), 0) << "a clone copied an earlier clone";
    auto* copy = clone->getComponent<LocalNotification>();
    ASSERT_NE(copy, nullptr);
    // This mark tells a clone's component from the original, which alone may build a series and
    // schedule it.
    EXPECT_TRUE(copy->isSeriesCopy());
  }
  s.g.w().appFocus(false);
  EXPECT_EQ(s.sim().scheduled().size(), 10u) << "a clone's copy scheduled reminders of its own";
  s.g.w().appFocus(true);
  s.g.frames(5);
  EXPECT_EQ(s.g.w().objectCount(), objectsBefore + 10);
}

TEST(LocalNotification, ReturningWithdrawsAndLeavingAgainMeasuresFromTheNewDeparture) {
  NotificationScene s({{"A", 3, 0, 0}});
  s.g.frames(1);
  s.g.w().appFocus(false);
  ASSERT_EQ(s.sim().scheduled().size(), 1u);
  const int64_t firstFire = s.sim().scheduled()[0].notification.fireTime.utcSeconds();
  s.g.sdk->fixedClock().advanceSeconds(kHour);
  s.g.w().appFocus(true);
  EXPECT_TRUE(s.sim().scheduled().empty());
  s.g.w().appFocus(false);
  ASSERT_EQ(s.sim().scheduled().size(), 1u);
  // Both departures are followed by the same three hours, and the second comes an hour later, so
  // the new time must be exactly 3600 seconds after the first.
  EXPECT_EQ(s.sim().scheduled()[0].notification.fireTime.utcSeconds(), firstFire + kHour);
}

TEST(LocalNotification, ScheduledNotificationsAreVisibleInTheDataDirectory) {
  char pattern[] = "/tmp/brisvane-notify-XXXXXX";
  // mkdtemp() writes the final name over the X's in place, which is why `pattern` is a writable
  // array and not a pointer to a literal.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  {
    World w;
    SdkSetOptions o = test::GameWorld::quietOptions();
    // Built by hand instead of through the fixture so that the data directory can be chosen. The
    // world comes first because the services use its main queue. The block ends before the file is
    // read, so both are gone by then.
    SdkSet sdk(dir.string(), w.mainQueue(), o);
    w.services().notifications = &sdk.notifications();
    w.services().clock = &sdk.clock();
    w.services().log = &sdk.log();
    GameObject* obj = w.createObject("Notifications");
    auto* notes = obj->addComponent<LocalNotification>();
    auto* n = obj->addComponent<LocalNotice>();
    n->title = "Your car misses you";
    n->text = "Come back for a drive";
    n->hours = 24;
    notes->notifications.emplace_back(n);
    // The component has to start before it can react to losing focus.
    w.frame(1.0f / 60);
    w.appFocus(false);
  }
  std::ifstream in(dir / SimNotifications::kFileName);
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("Your car misses you"), std::string::npos);
  EXPECT_NE(content.find("BrisvaneHM"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bv
