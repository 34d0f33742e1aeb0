// The simulated local notifications: channel and schedule kept in
// notifications.json, rewritten on every change, read back at start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/MainQueue.h"
#include "engine/sdk/SimNotifications.h"
#include "engine/sdk/StdLog.h"
#include "sdk_test_util.h"

namespace bv {
namespace {

using nlohmann::json;
using sdktest::ScratchDir;

// Drives SimNotifications and compares three views of the same state: return values, in-memory
// lists and the JSON file on disk. Two builders supply a valid channel and a valid reminder, and a
// test that needs a bad one alters the copy. A channel must be registered before schedule()
// accepts a notification for it. The queue is never drained here, so each checked effect must be
// in place when the call returns. A restart is a second object on the same directory, and damaged
// files are written first because the constructor reads them.
NotificationChannel gameChannel() {
  NotificationChannel c;
  c.id = "BrisvaneHM";
  c.name = "BrisvaneHM";
  c.description = "Generic notifications";
  return c;
}

// Fire times are counted from 20:30 on 10 March 2024 at an offset of 3600 seconds, so results do
// not depend on the machine's clock or time zone. The quotes in the text make the JSON writer and
// reader deal with escaping.
Notification reminder(const std::string& title, int hoursAhead) {
  // The result is dereferenced unchecked, which holds because these constants form a real date and
  // time.
  const LocalDateTime base = *makeLocalDateTime(2024, 3, 10, 20, 30, 0, 3600);
  Notification n;
  n.title = title;
  n.text = "Come back \"soon\"";
  n.fireTime = addHours(base, hoursAhead);
  return n;
}

// Reads from disk on each call, so it shows what was really saved. A missing file reads as empty
// text, which makes json::parse throw and fails the test.
json fileJson(const ScratchDir& dir) { return json::parse(sdktest::slurp(dir.file(SimNotifications::kFileName))); }

TEST(SimNotifications, ScheduleWritesTheFileWithEveryField) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  SimNotifications n(q, log, dir.path());
  n.registerChannel(gameChannel());
  const int a = n.schedule(reminder("First", 12), "BrisvaneHM");
  const int b = n.schedule(reminder("Second", 24), "BrisvaneHM");
  // A refused schedule gives -1, so a positive id also means that the notification was accepted.
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);

  const json j = fileJson(dir);
  ASSERT_EQ(j["channels"].size(), 1u);
  const json& c = j["channels"][0];
  EXPECT_EQ(c["id"], "BrisvaneHM");
  EXPECT_EQ(c["description"], "Generic notifications");
  // gameChannel() sets only the id, name and description. The values from here to the vibration
  // pattern are the defaults of NotificationChannel.
  EXPECT_EQ(c["importance"], 3);
  EXPECT_EQ(c["lockScreenVisibility"], 0);
  EXPECT_EQ(c["canBypassDnd"], false);
  EXPECT_EQ(c["enableVibration"], false);
  EXPECT_TRUE(c["vibrationPattern"].empty());
  ASSERT_EQ(j["scheduled"].size(), 2u);
  const json& first = j["scheduled"][0];
  EXPECT_EQ(first["title"], "First");
  EXPECT_EQ(first["text"], "Come back \"soon\"");
  EXPECT_EQ(first["channel"], "BrisvaneHM");
  // 20:30 plus 12 hours crosses midnight and gives 08:30 on the 11th. The text holds local time
  // without an offset, which is why utcOffset is stored beside it.
  EXPECT_EQ(first["fireTime"], "2024-03-11T08:30:00");
  EXPECT_EQ(first["utcOffset"], 3600);
  EXPECT_EQ(first["smallIcon"], "");
  EXPECT_EQ(first["repeatIntervalSeconds"], 0);
  EXPECT_EQ(first["autoCancel"], false);
  EXPECT_EQ(first["group"], "");
  EXPECT_EQ(first["number"], 0);
  // 24 hours ahead keeps the clock time and moves only the date.
  EXPECT_EQ(j["scheduled"][1]["fireTime"], "2024-03-11T20:30:00");
  EXPECT_FALSE(sdktest::exists(dir.file("notifications.json.tmp")));
}

TEST(SimNotifications, CancelAllEmptiesTheFileAndTheScheduleSurvivesARestart) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  {
    SimNotifications n(q, log, dir.path());
    n.registerChannel(gameChannel());
    n.schedule(reminder("Kept", 12), "BrisvaneHM");
  }
  {
    // A new launch finds what the last one left scheduled...
    SimNotifications n(q, log, dir.path());
    ASSERT_EQ(n.scheduled().size(), 1u);
    EXPECT_EQ(n.scheduled()[0].notification.title, "Kept");
    // The expected time is built again from the same constants, so this compares the value after a
    // trip through the file with the one that was scheduled.
    EXPECT_EQ(n.scheduled()[0].notification.fireTime, reminder("Kept", 12).fireTime);
    EXPECT_EQ(n.channels().size(), 1u);
    // ...and withdraws it.
    n.cancelAll();
    EXPECT_TRUE(n.scheduled().empty());
    EXPECT_TRUE(fileJson(dir)["scheduled"].empty());
    // cancelAll() withdraws notifications but leaves channels alone. That is why the next
    // schedule() works without registering the channel again.
    EXPECT_EQ(fileJson(dir)["channels"].size(), 1u);
    // Ids never repeat one still scheduled.
    const int id = n.schedule(reminder("Again", 1), "BrisvaneHM");
    EXPECT_GT(id, 0);
  }
  EXPECT_TRUE(log.lines().empty());
}

// Three refusals, one log line each: an unregistered channel, an impossible month and a channel
// without an id. The totals at the end show that none of them left anything behind.
TEST(SimNotifications, RefusesUnknownChannelsAndInvalidTimesWithALogLine) {
  MainQueue q;
  StdLog log;
  SimNotifications n(q, log, "");
  EXPECT_EQ(n.schedule(reminder("Lost", 1), "BrisvaneHM"), -1);
  EXPECT_TRUE(log.contains("not registered"));
  // With the channel known from here on, the next refusal can only come from the fire time.
  n.registerChannel(gameChannel());
  Notification bad = reminder("Bad", 1);
  // The month is broken after a valid time was built, so the bad value reaches schedule() itself.
  bad.fireTime.month = 13;
  EXPECT_EQ(n.schedule(bad, "BrisvaneHM"), -1);
  EXPECT_TRUE(log.contains("invalid fire time"));
  n.registerChannel(NotificationChannel{});
  EXPECT_TRUE(log.contains("needs an id"));
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_TRUE(n.scheduled().empty());
  EXPECT_EQ(n.channels().size(), 1u);
}

// The id identifies a channel. A second registration under the same id replaces the description
// and leaves the list at one entry.
TEST(SimNotifications, RegisteringAChannelAgainUpdatesIt) {
  MainQueue q;
  StdLog log;
  SimNotifications n(q, log, "");
  n.registerChannel(gameChannel());
  NotificationChannel changed = gameChannel();
  changed.description = "Other";
  n.registerChannel(changed);
  ASSERT_EQ(n.channels().size(), 1u);
  EXPECT_EQ(n.channels()[0].description, "Other");
}

TEST(SimNotifications, ADamagedFileIsMovedAsideWithOneLine) {
  // The first text is cut short, the second has an entry with nothing but an id, and the third has
  // a well-formed entry dated 30 February, a day that does not exist even in the leap year 2024.
  const char* damaged[] = {
      "{\"channels\": [",
      "{\"channels\": [], \"scheduled\": [{\"id\": 1}]}",
      "{\"channels\": [], \"scheduled\": [{\"id\": 1, \"channel\": \"c\", \"title\": \"t\", \"text\": \"x\", "
      "\"fireTime\": \"2024-02-30T10:00:00\", \"utcOffset\": 0, \"smallIcon\": \"\", \"largeIcon\": \"\", "
      "\"repeatIntervalSeconds\": 0, \"autoCancel\": false, \"group\": \"\", \"groupSummary\": false, "
      "\"number\": 0, \"intentData\": \"\"}]}",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    ScratchDir dir;
    sdktest::spit(dir.file(SimNotifications::kFileName), text);
    MainQueue q;
    StdLog log;
    SimNotifications n(q, log, dir.path());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("damaged"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(sdktest::slurp(dir.file("notifications.json.damaged")), text);
    EXPECT_TRUE(n.scheduled().empty());
  }
}

// Registering, scheduling and cancelling each change the state that would be saved, yet only one
// line is logged. The channel stays usable in memory.
TEST(SimNotifications, AnUnusableDirectoryGivesOneLogLine) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  SimNotifications n(q, log, dir.unusable());
  n.registerChannel(gameChannel());
  n.schedule(reminder("A", 1), "BrisvaneHM");
  n.cancelAll();
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(n.channels().size(), 1u);
}

}  // namespace
}  // namespace bv
