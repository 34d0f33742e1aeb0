// The compact text form of the ad simulator's settings.
#include <gtest/gtest.h>

#include <string>

#include "engine/sdk/AdSimSettings.h"

namespace bv {
namespace {

TEST(AdSimSettings, ReadsTheFullExampleForm) {
  AdSimSettings s;
  std::string error;
  // Names every key but loadscript, label and amount, which the next test covers.
  ASSERT_TRUE(AdSimSettings::parse(
      "fill=0.8,latency=1.5,loadfail=0.1,displayfail=0,watch=1,order=close-reward,dupreward=1,late=0.25", s, error))
      << error;
  EXPECT_TRUE(error.empty());
  EXPECT_DOUBLE_EQ(s.fill, 0.8);
  EXPECT_DOUBLE_EQ(s.latencySeconds, 1.5);
  EXPECT_DOUBLE_EQ(s.loadFail, 0.1);
  EXPECT_DOUBLE_EQ(s.displayFail, 0.0);
  EXPECT_DOUBLE_EQ(s.watch, 1.0);
  EXPECT_EQ(s.order, RewardOrder::CloseThenReward);
  EXPECT_TRUE(s.duplicateReward);
  EXPECT_DOUBLE_EQ(s.lateSeconds, 0.25);
  // A late value without an f is in seconds, so the frame count stays 0.
  EXPECT_EQ(s.lateFrames, 0);
}

TEST(AdSimSettings, KeysLeftOutKeepTheirValuesAndSpacesAreIgnored) {
  AdSimSettings s;
  // Not named in the text below, so it must survive: parse changes the settings it is given and
  // does not reset them first.
  s.latencySeconds = 9.0;
  std::string error;
  // Spaces around keys, equals signs and values are dropped, but the one inside "gold coins" is
  // part of the value and stays. The f in 4f makes it frames.
  ASSERT_TRUE(AdSimSettings::parse(" fill = 0.5 , late=4f , loadscript=FNS , label=gold coins, amount=60", s, error))
      << error;
  EXPECT_DOUBLE_EQ(s.fill, 0.5);
  EXPECT_DOUBLE_EQ(s.latencySeconds, 9.0);
  EXPECT_EQ(s.lateFrames, 4);
  EXPECT_EQ(s.loadScript, "FNS");
  EXPECT_EQ(s.rewardLabel, "gold coins");
  EXPECT_EQ(s.rewardAmount, 60);
  // An empty text is the defaults, not an error.
  AdSimSettings d;
  ASSERT_TRUE(AdSimSettings::parse("", d, error));
  EXPECT_DOUBLE_EQ(d.fill, AdSimSettings{}.fill);
}

TEST(AdSimSettings, BadInputIsRefusedWithAMessageNamingTheProblem) {
  struct Case {
    const char* text;
    // A part of the message is enough, so a row states only what matters for its case.
    const char* mentions;
  };
  const Case cases[] = {
      {"fil=1", "unknown key 'fil'"},
      {"fill", "not key=value"},
      {"=1", "no key"},
      {"fill=1.5", "fill must be a number from 0 to 1, got '1.5'"},
      {"fill=-0.1", "fill must be a number from 0 to 1"},
      {"fill=abc", "got 'abc'"},
      {"fill=0.5x", "got '0.5x'"},
      {"fill=nan", "got 'nan'"},
      {"latency=inf", "latency must be seconds"},
      {"latency=-1", "latency must be seconds, 0 or more"},
      {"fill=1,fill=0", "fill is given twice"},
      {"fill=1,,latency=2", "empty item"},
      {"fill=1,", "empty item"},
      {"order=sideways", "order must be reward-close, close-reward or same-tick"},
      {"dupreward=2", "dupreward must be 0 or 1"},
      {"late=3x", "late must be seconds (late=0.5) or frames (late=3f)"},
      {"late=-2f", "late must be"},
      {"late=f", "late must be"},
      {"loadscript=FFX", "loadscript takes the letters F"},
      {"amount=1.5", "amount must be a whole number"},
      {"amount=-1", "amount must be a whole number"},
      {"label=", "label must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AdSimSettings s;
    // Values that no row's text contains, so any write by a refused parse would show. In
    // "fill=1,fill=0" and "fill=1," the first item is good by itself, yet fill must stay 0.25:
    // nothing may be stored until the whole text has passed.
    s.fill = 0.25;
    s.latencySeconds = 7.0;
    std::string error;
    EXPECT_FALSE(AdSimSettings::parse(c.text, s, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    // Searching backwards from position 0 can match only at the very start, so this checks for the
    // prefix.
    EXPECT_EQ(error.rfind("ad settings: ", 0), 0u) << error;
    // Nothing of a refused text is applied.
    EXPECT_DOUBLE_EQ(s.fill, 0.25);
    EXPECT_DOUBLE_EQ(s.latencySeconds, 7.0);
  }
}

TEST(AdSimSettings, TextFormReadsBackToTheSameSettings) {
  AdSimSettings s;
  s.fill = 0.1;  // not exact in binary: the text must still round-trip
  // Has no finite decimal form either, so the text must carry enough digits to give back the same
  // double.
  s.latencySeconds = 1.0 / 3.0;
  s.loadScript = "FFN";
  s.order = RewardOrder::SameTick;
  s.duplicateReward = true;
  // Only the frame form of the delay is set, so the text has to keep it as frames and not turn it
  // into seconds.
  s.lateFrames = 2;
  s.rewardLabel = "gems";
  s.rewardAmount = 5;
  AdSimSettings back;
  std::string error;
  ASSERT_TRUE(AdSimSettings::parse(s.toString(), back, error)) << error << " in " << s.toString();
  // Comparing the texts also covers the fields that are written out but not compared one by one
  // below.
  EXPECT_EQ(back.toString(), s.toString());
  // Exact equality on purpose: EXPECT_DOUBLE_EQ would let a difference in the last few bits
  // through.
  EXPECT_EQ(back.fill, s.fill);
  EXPECT_EQ(back.latencySeconds, s.latencySeconds);
  EXPECT_EQ(back.order, s.order);
  EXPECT_EQ(back.lateFrames, 2);
}

}  // namespace
}  // namespace bv
