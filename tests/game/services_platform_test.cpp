// The tracking-authorisation request and the analytics marker component.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/World.h"
#include "services/AnalyticsStarter.h"
#include "services/TrackingConsent.h"
#include "support/GameFixture.h"

namespace bv {
namespace {

// Each case adds one component to a fresh world, steps frames and reads what reached the simulated
// SDK; the consent request must look the same in both answer modes.
TEST(TrackingConsent, AsksOnceOnStart) {
  for (bool logOnly : {false, true}) {
    SCOPED_TRACE(logOnly ? "answered with a log line only" : "answered with a status");
    test::GameWorld g;
    g.sdk->simAttribution().setLogOnly(logOnly);
    g.w().createObject("Consent")->addComponent<TrackingConsent>();
    // Adding the component must not ask; the three frames that follow give start its turn and a
    // repeated request time to show.
    EXPECT_EQ(g.sdk->simAttribution().requests(), 0) << "not before start";
    g.frames(3);
    EXPECT_EQ(g.sdk->simAttribution().requests(), 1);
    EXPECT_TRUE(g.sdk->simLog().contains("attribution: tracking authorisation"));
  }
}

TEST(AnalyticsStarter, SendsNothingItself) {
  test::GameWorld g;
  g.w().createObject("Analytics")->addComponent<AnalyticsStarter>();
  g.frames(3);
  EXPECT_TRUE(g.sdk->simAnalytics().lines().empty());
}

}  // namespace
}  // namespace bv
