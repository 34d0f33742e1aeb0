// Offline gold and the time stamp: the stamp as local time against the
// epoch read in local time, units counted on converted stamps, the record at
// focus loss and scene end, the doubled and single offers, and a clock that
// is set backwards.
#include <climits>

#include <gtest/gtest.h>

#include "core/sdk/IClock.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIText.h"
#include "economy/OfflineGold.h"
#include "economy/Shop.h"
#include "economy/TimeStamp.h"
#include "economy_test_scene.h"

namespace bv::test::econ {
namespace {

// Checks the gold offered for time away by setting the clock by hand and sending focus events. A
// focus loss stores the current stamp; a focus gain turns the stored and the current stamp into
// whole units, subtracts them and opens the panel from 20 units on. The record moves forward when
// an offer is made and stays put after a shorter absence, so short ones add up. TimeStamp reads
// the clock and the store, OfflineGold decides and pays into the shop, and the buttons close the
// panel. The times lie in March 2024, and the arguments of at() must form a real date.
LocalDateTime at(int day, int h, int m, int s, int32_t offset = 0) {
  return *makeLocalDateTime(2024, 3, day, h, m, s, offset);
}

struct OfflineScene {
  EconWorld gw;
  Shop* shop = nullptr;
  TimeStamp* stamp = nullptr;
  OfflineGold* offline = nullptr;
  UIButton* doubleButton = nullptr;
  UIButton* singleButton = nullptr;

  // The offer component stays hidden until clock, shop, panel and buttons are wired. No frame is
  // run here, so tests that need a started scene run one themselves.
  explicit OfflineScene(int earnGold = 50, TimeStamp::TimeUnit unit = TimeStamp::TimeUnit::MINUTE) {
    World& w = gw.w();
    // Starting from zero makes GetGold() read exactly what the offers have paid.
    gw.store.set("Gold", 0);
    shop = addHidden<Shop>(w, "shop");
    shop->carsRoot = makeCarsRoot(w, {{"A", -1}});
    show(shop);
    stamp = w.createObject("clock")->addComponent<TimeStamp>();
    stamp->unit = unit;
    offline = addHidden<OfflineGold>(w, "offline");
    offline->timeStamp = stamp;
    offline->earnGold = earnGold;
    offline->shop = shop;
    GameObject* panel = w.createObject("offlinePanel");
    // Closed from the start, so an open panel can only come from an offer.
    panel->setActive(false);
    offline->offlineUI = panel;
    offline->goldText = w.createObject("goldText", &panel->transform())->addComponent<UIText>();
    doubleButton = w.createObject("take2x", &panel->transform())->addComponent<UIButton>();
    doubleButton->onClick.add([this] { offline->Gain2XGold(); }, offline);
    GameObject* single = w.createObject("take1x", &panel->transform());
    singleButton = single->addComponent<UIButton>();
    singleButton->onClick.add([this] { offline->GainOriginalGold(); }, offline);
    offline->originalGoldButton = single;
    show(offline);
  }
  void setTime(const LocalDateTime& t) { gw.clock.setLocal(t); }
  bool panel() const { return offline->offlineUI->activeSelf(); }
  int recorded() const { return gw.store.get(TimeStamp::kKey); }
  // Leaves at `out` and comes back at `back`.
  void away(const LocalDateTime& out, const LocalDateTime& back) {
    // The clock is set before each focus event because the event reads it: the loss records `out`,
    // the gain compares that record with `back`.
    setTime(out);
    gw.w().appFocus(false);
    setTime(back);
    gw.w().appFocus(true);
  }
};

TEST(OfflineGold, StampIsLocalTimeAgainstTheEpochReadInLocalTime) {
  OfflineScene s;
  const int64_t utc = 1704110400;  // 2024-01-01 12:00:00 UTC
  // The expected stamp is utc + offsetNow - offset1970. In the last case that is 1704110400 -
  // 18000 - 3600 = 1704088800.
  const struct {
    int32_t offsetNow, offset1970;
    int64_t stamp;
  } cases[] = {{0, 0, utc}, {3600, 3600, utc}, {3600, 0, utc + 3600}, {-18000, 3600, utc - 18000 - 3600}};
  for (const auto& c : cases) {
    s.gw.clock.setUtcSeconds(utc);
    // The offset depends on the moment asked about: times before the end of 1970 get offset1970,
    // later ones offsetNow, so the epoch and the present can differ.
    s.gw.clock.setOffsetRule([c](int64_t t) { return t < 86400 * 365 ? c.offset1970 : c.offsetNow; });
    EXPECT_EQ(s.stamp->GetCurrentTimeStamp(), c.stamp) << c.offsetNow << " " << c.offset1970;
  }
}

TEST(OfflineGold, StampSaturatesAtThe32BitLimits) {
  OfflineScene s;
  // Above INT_MAX, 2147483647, so a plain cast to 32 bits would wrap instead of stopping at the
  // limit.
  s.gw.clock.setUtcSeconds(4102444800LL);  // 2100
  EXPECT_EQ(s.stamp->GetCurrentTimeStamp(), INT_MAX);
  s.gw.clock.setUtcSeconds(-2208988800LL);  // 1900
  EXPECT_EQ(s.stamp->GetCurrentTimeStamp(), INT_MIN);
  // Without a clock the stamp is 0. This comes last because the scene has no clock from here on.
  s.gw.w().services().clock = nullptr;
  EXPECT_EQ(s.stamp->GetCurrentTimeStamp(), 0);
}

TEST(OfflineGold, StampsConvertIntoWholeUnitsTowardZero) {
  OfflineScene s;
  using U = TimeStamp::TimeUnit;
  // Negative stamps tell truncation from rounding down: -59 s gives 0 minutes, not -1, and -61 s
  // gives -1, not -2. Unit values outside the enum give 0.
  const struct {
    U unit;
    int stamp, units;
  } cases[] = {{U::SECOND, 1234, 1234},   {U::MINUTE, 119, 1},      {U::MINUTE, -59, 0},   {U::MINUTE, -61, -1},
               {U::HOUR, 7199, 1},        {U::HOUR, 7200, 2},       {U::DAY, 86399, 0},    {U::DAY, 172800, 2},
               {U::MINUTE, INT_MIN, INT_MIN / 60}, {static_cast<U>(7), 5000, 0}, {static_cast<U>(-1), 5000, 0}};
  for (const auto& c : cases) {
    s.stamp->unit = c.unit;
    EXPECT_EQ(s.stamp->ExportToTimeStampUnit(c.stamp), c.units) << static_cast<int>(c.unit) << " " << c.stamp;
  }
}

TEST(OfflineGold, FirstLaunchRecordsTheTimeAndOffersNothing) {
  OfflineScene s;
  s.setTime(at(10, 9, 0, 0));
  s.gw.frames(1);
  // Running a frame stores nothing; the first record comes with the focus gain below.
  EXPECT_FALSE(s.gw.store.has(TimeStamp::kKey));
  s.gw.w().appFocus(true);
  EXPECT_FALSE(s.panel());
  EXPECT_EQ(s.recorded(), s.stamp->GetCurrentTimeStamp());
  // With no earlier record both sides hold the same unit count, so the difference is 0 and no
  // offer can follow.
  EXPECT_EQ(s.offline->currentTimeStampUnit, s.offline->recordedTimeStampUnit);
  EXPECT_EQ(s.shop->GetGold(), 0);
}

// Each stamp is cut to whole minutes before the subtraction, so what counts is minute boundaries
// crossed, not time elapsed.
TEST(OfflineGold, TwentyCrossedMinutesEarnTheOffer) {
  const struct {
    LocalDateTime out, back;
    bool offer;
    int difference;
  } cases[] = {
      {at(10, 10, 0, 59), at(10, 10, 20, 0), true, 20},   // 19 min 1 s, but 20 boundaries
      {at(10, 10, 0, 59), at(10, 10, 19, 59), false, 19},
      {at(10, 10, 0, 0), at(10, 10, 19, 59), false, 19},
      {at(10, 10, 0, 0), at(13, 10, 0, 0), true, 3 * 24 * 60},  // three days: the same offer
      {at(10, 23, 50, 0), at(11, 0, 10, 0), true, 20},
  };
  for (const auto& c : cases) {
    // A new scene for each case, so no record or open panel carries over.
    OfflineScene s;
    s.gw.frames(1);
    s.away(c.out, c.back);
    EXPECT_EQ(s.panel(), c.offer) << toIsoText(c.out) << " -> " << toIsoText(c.back);
    EXPECT_EQ(s.offline->currentTimeStampUnit - s.offline->recordedTimeStampUnit, c.difference);
    if (c.offer) {
      // Twice earnGold, 2 * 50. The three-day case expects the same text, so the amount does not
      // grow with the time away.
      EXPECT_EQ(s.offline->goldText->text(), "100");
    }
  }
}

TEST(OfflineGold, TheRuleIsTwentyOfTheChosenUnit) {
  using U = TimeStamp::TimeUnit;
  const struct {
    U unit;
    int64_t gone;
    bool offer;
  } cases[] = {{U::SECOND, 19, false}, {U::SECOND, 20, true}, {U::HOUR, 19 * 3600, false},
               {U::HOUR, 20 * 3600, true}, {U::DAY, 19 * 86400, false}, {U::DAY, 20 * 86400, true}};
  for (const auto& c : cases) {
    OfflineScene s(50, c.unit);
    // Midnight is a boundary of every unit used here, so units elapsed and boundaries crossed are
    // equal and the limit of 20 is tested exactly.
    s.away(at(10, 0, 0, 0), addSeconds(at(10, 0, 0, 0), c.gone));
    EXPECT_EQ(s.panel(), c.offer) << static_cast<int>(c.unit) << " " << c.gone;
  }
}

TEST(OfflineGold, TheDoubleAndTheSingleControlPayAndClose) {
  {
    OfflineScene s;
    s.away(at(10, 8, 0, 0), at(10, 9, 0, 0));
    ASSERT_TRUE(s.panel());
    EXPECT_TRUE(s.doubleButton->click());
    EXPECT_EQ(s.shop->GetGold(), 100);
    EXPECT_FALSE(s.panel());
    EXPECT_FALSE(s.doubleButton->click());  // hidden with its panel
    EXPECT_EQ(s.shop->GetGold(), 100);
  }
  {
    OfflineScene s;
    // The single control stays hidden for its first two seconds, so time has to pass before it can
    // be pressed.
    s.gw.seconds(2.5f);
    s.away(at(10, 8, 0, 0), at(10, 9, 0, 0));
    EXPECT_TRUE(s.singleButton->click());
    EXPECT_EQ(s.shop->GetGold(), 50);
    EXPECT_FALSE(s.panel());
  }
}

TEST(OfflineGold, TheSingleControlAppearsAfterTwoSeconds) {
  OfflineScene s;
  s.gw.frames(1);
  // activeSelf() reads the button's own flag, which can be checked although no offer has opened
  // the panel around it.
  EXPECT_FALSE(s.offline->originalGoldButton->activeSelf());
  s.gw.seconds(1.9f);
  EXPECT_FALSE(s.offline->originalGoldButton->activeSelf());
  // At 60 frames a second the calls add up to 1 + 114 + 12 = 127 frames, about 2.1 s, just past
  // the limit of 2 s.
  s.gw.seconds(0.2f);
  EXPECT_TRUE(s.offline->originalGoldButton->activeSelf());
}

TEST(OfflineGold, AfterAnOfferTheNextNeedsAnotherTwentyMinutes) {
  OfflineScene s;
  s.away(at(10, 8, 0, 0), at(10, 9, 0, 0));
  ASSERT_TRUE(s.panel());
  s.doubleButton->click();
  // Two focus gains 5 minutes apart, without a focus loss in between.
  s.setTime(at(10, 9, 5, 0));
  s.gw.w().appFocus(true);
  s.setTime(at(10, 9, 10, 0));
  s.gw.w().appFocus(true);
  // The offer moved the record to 9:00, so these gains see 5 and 10 minutes.
  EXPECT_FALSE(s.panel());
  EXPECT_EQ(s.shop->GetGold(), 100);
  // 20 minutes after 9:00 but only 10 after the last gain, so an offer here proves that the gains
  // in between did not move the record.
  s.setTime(at(10, 9, 20, 0));
  s.gw.w().appFocus(true);
  EXPECT_TRUE(s.panel());
}

TEST(OfflineGold, ShortAbsencesKeepCountingFromTheEarlierRecord) {
  OfflineScene s;
  s.setTime(at(10, 8, 0, 0));
  s.stamp->Record();
  const int first = s.recorded();
  s.setTime(at(10, 8, 10, 0));
  s.gw.w().appFocus(true);
  EXPECT_FALSE(s.panel());
  // Ten minutes earn nothing and leave the record at 8:00. Moving it would mean that frequent
  // short visits never reach 20.
  EXPECT_EQ(s.recorded(), first);
  s.setTime(at(10, 8, 20, 0));
  s.gw.w().appFocus(true);
  EXPECT_TRUE(s.panel());
  EXPECT_EQ(s.recorded(), s.stamp->GetCurrentTimeStamp());
}

TEST(OfflineGold, FocusLossAndSceneEndRecordTheTime) {
  OfflineScene s;
  s.setTime(at(10, 8, 0, 0));
  s.gw.w().appFocus(false);
  EXPECT_EQ(s.recorded(), s.stamp->GetCurrentTimeStamp());
  s.setTime(at(10, 8, 30, 0));
  // Taken before the object goes, to compare with what its end writes to the store.
  const int later = s.stamp->GetCurrentTimeStamp();
  s.gw.w().destroy(s.offline->gameObject());
  // The record is checked after a frame, which gives the destroyed object time to run its end
  // code.
  s.gw.frames(1);
  EXPECT_EQ(s.recorded(), later);
}

TEST(OfflineGold, NoPositiveAmountRecordsButShowsNothing) {
  for (int amount : {0, -5}) {
    OfflineScene s(amount);
    s.away(at(10, 8, 0, 0), at(10, 9, 0, 0));
    EXPECT_FALSE(s.panel());
    // The focus loss stored 8:00, so finding 9:00 here shows that the gain moved the record
    // although nothing was offered.
    EXPECT_EQ(s.recorded(), s.stamp->GetCurrentTimeStamp());
  }
}

TEST(OfflineGold, AClockSetBackNeverOffersOrPaysTheSameTimeTwice) {
  OfflineScene s;
  s.setTime(at(10, 12, 0, 0));
  s.gw.w().appFocus(false);
  const int record = s.recorded();

  // Set back an hour: a negative difference, no offer.
  s.setTime(at(10, 11, 0, 0));
  s.gw.w().appFocus(true);
  EXPECT_FALSE(s.panel());
  // Leaving now must not move the record back to 11:00 ...
  s.gw.w().appFocus(false);
  // With the record at 11:00, the return at 12:10 would count 70 minutes and make an offer.
  EXPECT_EQ(s.recorded(), record);
  EXPECT_TRUE(s.gw.log.contains("record kept"));
  // ... so putting the clock right ten minutes after 12:00 pays nothing,
  s.setTime(at(10, 12, 10, 0));
  s.gw.w().appFocus(true);
  EXPECT_FALSE(s.panel());
  // and twenty minutes after 12:00 pays once.
  s.setTime(at(10, 12, 20, 0));
  s.gw.w().appFocus(true);
  EXPECT_TRUE(s.panel());
  s.doubleButton->click();
  // The offer moved the record to 12:20, so a further gain at the same time sees a difference of 0
  // and pays nothing more.
  s.gw.w().appFocus(true);
  EXPECT_EQ(s.shop->GetGold(), 100);
}

TEST(OfflineGold, StampsNearTheLimitsNeverOverflowTheDifference) {
  // Seconds keep the stamps at full size; a larger unit would divide them first and the difference
  // would fit into an int.
  OfflineScene s(50, TimeStamp::TimeUnit::SECOND);
  s.gw.store.set(TimeStamp::kKey, INT_MIN);
  s.gw.clock.setUtcSeconds(2000000000);
  s.gw.w().appFocus(true);
  // The true difference is 2000000000 + 2147483648 = 4147483648. Wrapped to 32 bits it would be
  // negative and the panel would stay closed.
  EXPECT_TRUE(s.panel());
  EXPECT_EQ(s.recorded(), 2000000000);
}

}  // namespace
}  // namespace bv::test::econ
