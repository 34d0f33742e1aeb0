// Trails and particle effects over frames of scaled time.
#include <gtest/gtest.h>

#include <deque>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/ParticleEffect.h"
#include "core/render/TrailRenderer.h"

using namespace bv;

namespace {
constexpr float kDt = 1.0f / 60.0f;

void frames(World& w, int n, float dt = kDt) {
  for (int i = 0; i < n; ++i) w.frame(dt);
}
}  // namespace

TEST(DrawingTrailTest, PointsStayInWorldSpaceWhenTheTrailIsMovedToAnotherParent) {
  World w;
  auto* wheel = w.createObject("wheel");
  auto* trailObj = w.createObject("trail", &wheel->transform());
  auto* trail = trailObj->addComponent<TrailRenderer>();
  trail->time = 1.0f;
  trail->minVertexDistance = 0.01f;

  // The wheel rolls 0.5 along x a frame; the trail rides on it.
  for (int i = 0; i < 5; ++i) {
    wheel->transform().setPosition({0.5f * static_cast<float>(i), 0, 2});
    w.frame(kDt);
  }
  ASSERT_EQ(trail->points().size(), 5u);
  const std::vector<TrailRenderer::Point> laid(trail->points().begin(), trail->points().end());
  for (size_t i = 0; i < laid.size(); ++i) EXPECT_EQ(laid[i].position, (Vec3{0.5f * static_cast<float>(i), 0, 2}));

  // Left behind in a group that is turned, scaled and elsewhere.
  auto* detached = w.createObject("Skid Trails - Detached");
  detached->transform().setPosition({-7, 3, 9});
  detached->transform().setRotation(Quat::euler(0, 70, 10));
  detached->transform().setLocalScale({2, 0.5f, 3});
  trailObj->transform().setParent(&detached->transform(), true);

  for (int i = 5; i < 20; ++i) {
    wheel->transform().setPosition({0.5f * static_cast<float>(i), 0, 2});
    w.frame(kDt);
  }
  // Not one new point: the trail lies still; the old ones are where they were.
  ASSERT_EQ(trail->points().size(), laid.size());
  for (size_t i = 0; i < laid.size(); ++i) {
    EXPECT_NEAR(trail->points()[i].position.x, laid[i].position.x, 1e-4f);
    EXPECT_NEAR(trail->points()[i].position.z, laid[i].position.z, 1e-4f);
  }
  EXPECT_NEAR(trail->headPosition().x, 2.0f, 1e-4f);
}

TEST(DrawingTrailTest, PointsOlderThanTheTrailTimeDrop) {
  constexpr float dt = 0.125f;  // exact in binary, so ages compare exactly
  World w;
  auto* o = w.createObject("trail");
  auto* trail = o->addComponent<TrailRenderer>();
  trail->time = 0.5f;
  trail->minVertexDistance = 0.1f;
  w.frame(dt);
  o->transform().setPosition({1, 0, 0});
  w.frame(dt);
  o->transform().setPosition({1.05f, 0, 0});  // too short a move for a point
  w.frame(dt);
  ASSERT_EQ(trail->points().size(), 2u);
  EXPECT_EQ(trail->points()[0].time, 0.125);

  // The first point is exactly `time` old at 0.625 and still there; a frame later it is gone.
  frames(w, 2, dt);
  EXPECT_EQ(w.time().time(), 0.625);
  EXPECT_EQ(trail->points().size(), 2u);
  w.frame(dt);
  ASSERT_EQ(trail->points().size(), 1u);
  EXPECT_EQ(trail->points()[0].position, (Vec3{1, 0, 0}));
  // Lying still, it adds no point and fades out for good.
  frames(w, 12, dt);
  EXPECT_TRUE(trail->points().empty());

  // Not emitting: no new points even when moving.
  trail->emitting = false;
  o->transform().setPosition({5, 0, 0});
  w.frame(dt);
  EXPECT_TRUE(trail->points().empty());
  trail->emitting = true;
  w.frame(dt);
  EXPECT_EQ(trail->points().size(), 1u);
}

TEST(DrawingTrailTest, ALongTrailKeepsExactlyItsLivePointsInOrder) {
  // Hundreds of drops, so the dropped points leave the storage in several
  // batches; after every frame the trail must hold exactly the points a
  // plain list of the samples younger than `time` holds.
  constexpr float dt = 0.125f;
  World w;
  auto* o = w.createObject("trail");
  auto* trail = o->addComponent<TrailRenderer>();
  trail->time = 20.0f;  // 160 frames of points
  std::deque<TrailRenderer::Point> want;
  for (int f = 1; f <= 1200; ++f) {
    // Still for a while now and then: the trail thins out to nothing and starts again.
    const bool still = (f / 300) % 2 == 1 && f % 300 < 200;
    if (!still) o->transform().setPosition({static_cast<float>(f), 0, 0});
    w.frame(dt);
    const double now = w.time().time();
    if (!still) want.push_back({o->transform().position(), now});
    while (!want.empty() && now - want.front().time > trail->time) want.pop_front();
    const auto got = trail->points();
    ASSERT_EQ(got.size(), want.size()) << "frame " << f;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].time, want[i].time) << "frame " << f << ", point " << i;
      ASSERT_EQ(got[i].position, want[i].position) << "frame " << f << ", point " << i;
    }
  }
}

TEST(DrawingTrailTest, CloneStartsWithoutTheOriginalsPoints) {
  World w;
  auto* o = w.createObject("trail");
  o->addComponent<TrailRenderer>()->time = 10;
  w.frame(kDt);
  ASSERT_FALSE(o->getComponent<TrailRenderer>()->points().empty());
  GameObject* c = w.instantiate(*o);
  EXPECT_TRUE(c->getComponent<TrailRenderer>()->points().empty());
  EXPECT_EQ(c->getComponent<TrailRenderer>()->time, 10.0f);
}

TEST(DrawingParticleTest, ClonedTemplatePlaysByItselfTheHiddenTemplateNever) {
  World w;
  auto* tpl = w.createObject("sparks");
  tpl->setActive(false);
  auto* fx = tpl->addComponent<ParticleEffect>();
  fx->loop = false;
  fx->duration = 0.5f;
  w.frame(kDt);
  EXPECT_FALSE(fx->isPlaying());

  GameObject* c = w.instantiate(*tpl, Vec3{0, 1, 0}, Quat::identity());
  c->setActive(true);
  w.frame(kDt);
  auto* cfx = c->getComponent<ParticleEffect>();
  EXPECT_TRUE(cfx->isPlaying());
  EXPECT_FALSE(cfx->isStopped());
  EXPECT_FALSE(fx->isPlaying());
  // Not looping: stopped once its duration has gone by.
  frames(w, 30);
  EXPECT_TRUE(cfx->isStopped());
}

TEST(DrawingParticleTest, BuilderMayTurnPlayOnAwakeOffAfterAddingIt) {
  World w;
  auto* o = w.createObject("smoke");
  auto* fx = o->addComponent<ParticleEffect>();
  fx->playOnAwake = false;
  frames(w, 3);
  EXPECT_TRUE(fx->isStopped());
  fx->play();
  EXPECT_TRUE(fx->isPlaying());
  fx->stop();
  EXPECT_TRUE(fx->isStopped());
}

TEST(DrawingParticleTest, CountFollowsRateLifetimeAndStop) {
  World w;
  auto* o = w.createObject("smoke");
  auto* fx = o->addComponent<ParticleEffect>();
  fx->playOnAwake = false;
  fx->rate = 60;
  fx->lifetime = 1.0f;
  fx->burst = 0;
  fx->play();
  frames(w, 30);  // 0.5 s
  EXPECT_NEAR(fx->particleCount(), 30, 1);
  frames(w, 90);  // steady: rate x lifetime
  EXPECT_NEAR(fx->particleCount(), 60, 1);
  fx->maxParticles = 40;
  EXPECT_EQ(fx->particleCount(), 40);
  fx->maxParticles = 1000;

  // Stop: no longer playing, the particles out fade over their lifetime.
  fx->stop();
  EXPECT_TRUE(fx->isStopped());
  frames(w, 30);
  EXPECT_NEAR(fx->particleCount(), 30, 1);
  frames(w, 31);
  EXPECT_EQ(fx->particleCount(), 0);

  // Emission off keeps it playing without spawning.
  fx->play();
  fx->setEmissionEnabled(false);
  frames(w, 30);
  EXPECT_TRUE(fx->isPlaying());
  EXPECT_FALSE(fx->isEmitting());
  EXPECT_EQ(fx->particleCount(), 0);
  fx->setEmissionEnabled(true);
  frames(w, 15);
  EXPECT_NEAR(fx->particleCount(), 15, 1);
  fx->stop(true);
  EXPECT_EQ(fx->particleCount(), 0);
}

TEST(DrawingParticleTest, BurstsAtEveryCycleOfALoopingEffect) {
  World w;
  auto* o = w.createObject("coins");
  auto* fx = o->addComponent<ParticleEffect>();
  fx->rate = 0;
  fx->burst = 10;
  fx->lifetime = 0.3f;
  fx->duration = 0.5f;
  fx->loop = true;
  w.frame(kDt);  // plays at its start
  ASSERT_TRUE(fx->isPlaying());
  EXPECT_EQ(fx->particleCount(), 10);
  frames(w, 20);  // 0.35 s: the first burst is dead
  EXPECT_EQ(fx->particleCount(), 0);
  frames(w, 12);  // past 0.5 s: the second cycle's burst
  EXPECT_EQ(fx->particleCount(), 10);
}

TEST(DrawingParticleTest, HidingStopsAndClearsShowingPlaysAgainTimeScaleZeroFreezes) {
  World w;
  auto* o = w.createObject("fire");
  auto* fx = o->addComponent<ParticleEffect>();
  fx->rate = 60;
  fx->lifetime = 2;
  frames(w, 30);
  EXPECT_GT(fx->particleCount(), 0);
  o->setActive(false);
  EXPECT_TRUE(fx->isStopped());
  EXPECT_EQ(fx->particleCount(), 0);
  o->setActive(true);
  EXPECT_TRUE(fx->isPlaying());

  w.time().setTimeScale(0);
  const float t = fx->cycleTime();
  frames(w, 30);
  EXPECT_EQ(fx->cycleTime(), t);
  EXPECT_EQ(fx->particleCount(), 0);
}
