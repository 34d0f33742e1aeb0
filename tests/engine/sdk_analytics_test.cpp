// The simulated analytics SDK: one valid JSON line per event, in memory and
// in analytics.jsonl.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "engine/sdk/SimAnalytics.h"
#include "engine/sdk/StdLog.h"
#include "sdk_test_util.h"

namespace bv {
namespace {

using nlohmann::json;
using sdktest::ScratchDir;

// Feeds events to SimAnalytics and checks that its two outputs agree: the lines kept in memory and
// the lines appended to the file. This helper splits the file at its newlines, so an unescaped
// newline inside an event would show up as an extra line. Lines are then parsed back with
// nlohmann::json and compared by content. The tests with a torn file and an unusable directory
// cover trouble on disk, and the last one uses the same MainQueue delivery and liveness checks as
// the ads.
std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(sdktest::slurp(path));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(SimAnalytics, EventsAreJsonLinesInMemoryAndInTheFile) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  SimAnalytics a(q, log, dir.path());
  a.initialize();
  a.initialize();  // harmless: no second line
  a.progressionEvent(ProgressionStatus::Complete, "LevelClear", 7);
  a.adEvent(AnalyticsAdAction::Show, AnalyticsAdType::RewardedVideo, "maxSDK", "1");
  a.adEvent(AnalyticsAdAction::Show, AnalyticsAdType::Interstitial, "admob", "1");

  // One line for the two initialize() calls, one for the progression event and two for the ads.
  ASSERT_EQ(a.lines().size(), 4u);
  // Read while the object is still alive, so each event must have reached the file by now and not
  // wait in a buffer for the destructor.
  EXPECT_EQ(fileLines(dir.file(SimAnalytics::kFileName)), a.lines());
  const json init = json::parse(a.lines()[0]);
  const json level = json::parse(a.lines()[1]);
  const json ad = json::parse(a.lines()[2]);
  const json inter = json::parse(a.lines()[3]);
  EXPECT_EQ(init["event"], "initialize");
  // Comparing whole objects ignores the order of the keys but fails on an extra, missing or
  // differently typed one: value must be the number 7, not a text.
  EXPECT_EQ(level, json({{"event", "progression"}, {"status", "complete"}, {"name", "LevelClear"}, {"value", 7}}));
  EXPECT_EQ(ad, json({{"event", "ad"},
                      {"action", "show"},
                      {"adType", "rewarded_video"},
                      {"network", "maxSDK"},
                      {"placement", "1"}}));
  EXPECT_EQ(inter["adType"], "interstitial");
  EXPECT_TRUE(log.lines().empty());
}

TEST(SimAnalytics, TextIsEscapedSoEveryLineStaysValidJson) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  SimAnalytics a(q, log, dir.path());
  // Besides quotes and control characters there is a zero byte, appended as a single char because
  // it would end a C string, and a text that tries to close its object and start another.
  const std::string nasty[] = {
      "quote \" and backslash \\",
      "new\nline and tab\t",
      std::string("nul ") + '\0' + " and bell \x07",
      "ünïcödé ÷ × 🚗",
      "bad utf-8 \xff\xfe end",
      "\"},{\"event\":\"forged\"",
  };
  for (const auto& text : nasty) a.progressionEvent(ProgressionStatus::Fail, text, -1);
  const auto lines = fileLines(dir.file(SimAnalytics::kFileName));
  // One line per text. A newline written out raw would split its event in two and raise the count.
  ASSERT_EQ(lines.size(), std::size(nasty));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // With exceptions switched off, a bad line gives a discarded value, so the test fails with the
    // line shown by the trace instead of throwing.
    const json j = json::parse(lines[i], nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    // The four keys are event, status, name and value; text that broke out of its string would
    // change the count.
    EXPECT_EQ(j.size(), 4u);  // nothing forged in
    EXPECT_EQ(j["value"], -1);
    // Index 4 holds the invalid UTF-8, which can't be kept exactly in JSON. For that one only the
    // text after the bad bytes is checked.
    if (i != 4) {
      EXPECT_EQ(j["name"], nasty[i]);  // exact, except the invalid bytes
    }
  }
  EXPECT_NE(json::parse(lines[4])["name"].get<std::string>().find("end"), std::string::npos);
}

TEST(SimAnalytics, AppendsAcrossLaunchesAndClosesATornLastLine) {
  ScratchDir dir;
  const std::string path = dir.file(SimAnalytics::kFileName);
  MainQueue q;
  StdLog log;
  {
    SimAnalytics first(q, log, dir.path());
    first.initialize();
  }
  // A crash mid-write left half a line.
  sdktest::spit(path, sdktest::slurp(path) + "{\"event\":\"progre");
  {
    SimAnalytics second(q, log, dir.path());
    second.initialize();
    second.progressionEvent(ProgressionStatus::Start, "Level", 2);
  }
  const auto lines = fileLines(path);
  // The first launch's line, the torn half, and two lines from the second launch. Without a
  // newline written before the first new event, that event would be glued to the torn half and
  // both would be unreadable.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "{\"event\":\"progre");  // kept as it was, on its own line
  EXPECT_TRUE(json::accept(lines[0]));
  EXPECT_TRUE(json::accept(lines[2]));
  EXPECT_TRUE(json::accept(lines[3]));
}

TEST(SimAnalytics, AnUnusableDirectoryGivesOneLogLineAndKeepsEventsInMemory) {
  ScratchDir dir;
  MainQueue q;
  StdLog log;
  SimAnalytics a(q, log, dir.unusable());
  a.initialize();
  for (int i = 0; i < 5; ++i) a.progressionEvent(ProgressionStatus::Complete, "LevelClear", i);
  // The initialize event plus five progression events: a failing file costs nothing in memory.
  EXPECT_EQ(a.lines().size(), 6u);
  // Six events but one message, so a broken directory doesn't flood the log.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("analytics: cannot"), std::string::npos) << log.lines()[0];
}

TEST(SimAnalytics, ImpressionDataReachesLiveHandlersLater) {
  MainQueue q;
  StdLog log;
  SimAnalytics a(q, log, "");
  std::vector<std::string> got;
  bool secondAlive = true;
  a.addImpressionHandler([&](const AdImpression& i) { got.push_back("1:" + i.network); }, alwaysAlive());
  a.addImpressionHandler([&](const AdImpression& i) { got.push_back("2:" + i.network); }, [&] { return secondAlive; });
  a.reportImpression({"netA", "{}"});
  // reportImpression() only posts; the handlers run in drain(), in the order in which they were
  // added.
  EXPECT_TRUE(got.empty());
  q.drain();
  EXPECT_EQ(got, (std::vector<std::string>{"1:netA", "2:netA"}));
  secondAlive = false;
  a.reportImpression({"netB", "{}"});
  q.drain();
  EXPECT_EQ(got.back(), "1:netB");
  // Two calls for netA and one for netB, as the second handler was dead by then; it is also gone
  // from the count below.
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(a.impressionHandlerCount(), 1u);
}

}  // namespace
}  // namespace bv
