// Sound sources on scaled time: the own clip, overlapping one-shots, stop,
// pitch, and the voice records an audio device reads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/sdk/ILog.h"

using namespace bv;

namespace {

constexpr float kDt = 0.125f;  // exact in binary: voice ends fall on whole frames

void frames(World& w, int n) {
  for (int i = 0; i < n; ++i) w.frame(kDt);
}

struct Lines : ILog {
  std::vector<std::string> lines;
  void line(const std::string& t) override { lines.push_back(t); }
};

// What a device does with voices(): start each new id once, stop the gone.
struct FakeDevice {
  uint64_t lastSeen = 0;
  std::set<uint64_t> sounding;
  int starts = 0;
  void poll(AudioSource& s) {
    std::set<uint64_t> listed;
    for (const auto& v : s.voices()) {
      listed.insert(v.id);
      if (v.id > lastSeen) {
        ++starts;
        sounding.insert(v.id);
      }
    }
    lastSeen = s.lastVoiceId();
    std::erase_if(sounding, [&](uint64_t id) { return !listed.count(id); });
  }
};

struct AudioSourceTestF : ::testing::Test {
  Lines log;
  World w{Services{.log = &log}};
  GameObject* car = w.createObject("car");
  AudioSource* src = car->addComponent<AudioSource>();
  AudioClipPtr crash = AudioClip::make("crash", 1.0f);
  AudioClipPtr coin = AudioClip::make("coin", 0.25f);
  AudioClipPtr engine = AudioClip::make("engine", 0.5f);
};

}  // namespace

TEST_F(AudioSourceTestF, OneShotsOverlapCountInIsPlayingAndStopCutsThem) {
  w.frame(kDt);
  EXPECT_FALSE(src->isPlaying());
  // Three clips at the same moment on one source.
  src->playOneShot(crash);
  src->playOneShot(coin);
  src->playOneShot(coin, 0.5f);
  ASSERT_EQ(src->voices().size(), 3u);
  EXPECT_EQ(src->voices()[2].volumeScale, 0.5f);
  frames(w, 2);  // 0.25 s: the coins are done, the crash goes on
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(src->voices().size(), 1u);
  frames(w, 5);
  EXPECT_TRUE(src->isPlaying());
  frames(w, 1);  // 1 s: the crash is done too
  EXPECT_FALSE(src->isPlaying());

  src->setClip(engine);
  src->setLoop(true);
  src->play();
  src->playOneShot(crash);
  src->playOneShot(coin);
  EXPECT_EQ(src->voices().size(), 3u);
  src->stop();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(src->voices().empty());
  frames(w, 1);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTestF, PlayRestartsTheOwnClipAndLeavesOneShots) {
  w.frame(kDt);
  src->setClip(crash);
  src->play();
  src->playOneShot(coin);
  frames(w, 1);
  EXPECT_EQ(src->time(), 0.125f);
  const uint64_t first = src->voices()[0].id;
  src->play();
  EXPECT_EQ(src->time(), 0.0f);
  ASSERT_EQ(src->voices().size(), 2u);
  EXPECT_TRUE(src->voices()[0].oneShot);  // the coin stays
  EXPECT_GT(src->voices()[1].id, first);  // the clip is a new voice
  // Without loop the clip ends; with loop it wraps and goes on.
  frames(w, 8);
  EXPECT_FALSE(src->isPlaying());
  src->setClip(engine);
  src->setLoop(true);
  src->play();
  frames(w, 5);  // 0.625 s into a 0.5 s loop
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(src->time(), 0.125f);
}

TEST_F(AudioSourceTestF, PitchScalesTheTimeFromTheMomentItChanges) {
  w.frame(kDt);
  src->setClip(crash);
  src->play();
  src->setPitch(2.0f);
  frames(w, 2);  // 0.5 s of clip
  EXPECT_EQ(src->time(), 0.5f);
  src->setPitch(1.0f);
  frames(w, 2);  // 0.25 s more
  EXPECT_EQ(src->time(), 0.75f);
  EXPECT_TRUE(src->isPlaying());
  frames(w, 2);
  EXPECT_FALSE(src->isPlaying());
  // A one-shot at pitch 2 lasts half its length.
  src->setPitch(2.0f);
  src->playOneShot(coin);
  frames(w, 1);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTestF, ScaledTimeZeroHoldsTheVoices) {
  w.frame(kDt);
  src->playOneShot(coin);
  w.time().setTimeScale(0);
  frames(w, 10);
  EXPECT_TRUE(src->isPlaying());
  w.time().setTimeScale(1);
  frames(w, 2);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTestF, DeviceSeesEveryVoiceExactlyOnce) {
  w.frame(kDt);
  FakeDevice dev;
  src->setClip(engine);
  src->play();
  src->playOneShot(coin);
  dev.poll(*src);
  dev.poll(*src);  // polling twice starts nothing twice
  EXPECT_EQ(dev.starts, 2);
  src->play();  // restart: the old clip voice stops, a new one starts
  src->playOneShot(coin);
  src->playOneShot(coin);
  dev.poll(*src);
  EXPECT_EQ(dev.starts, 5);
  EXPECT_EQ(dev.sounding.size(), 4u);
  frames(w, 2);  // the coins end
  dev.poll(*src);
  EXPECT_EQ(dev.sounding.size(), 1u);
  src->stop();
  dev.poll(*src);
  EXPECT_TRUE(dev.sounding.empty());
  EXPECT_EQ(dev.starts, 5);
}

TEST_F(AudioSourceTestF, BadOneShotsAreLoggedAndIgnored) {
  src->playOneShot(nullptr);
  src->playOneShot(coin, std::nanf(""));
  EXPECT_FALSE(src->isPlaying());
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("without a clip"), std::string::npos);
  EXPECT_NE(log.lines[1].find("not a number"), std::string::npos);
  // Volume stays within 0..1; a zero-length clip never plays.
  src->setVolume(3);
  EXPECT_EQ(src->volume(), 1.0f);
  src->setVolume(-1);
  EXPECT_EQ(src->volume(), 0.0f);
  src->playOneShot(AudioClip::make("empty", -2));
  EXPECT_FALSE(src->isPlaying());
}

TEST(AudioSourceTest, PlayOnAwakeStartsAtStartAgainOnShowAndStopsOnHide) {
  World w;
  auto* o = w.createObject("car");
  auto* s = o->addComponent<AudioSource>();
  // The builder sets the clip after adding the source.
  s->setClip(AudioClip::make("engine", 0.5f));
  s->setLoop(true);
  EXPECT_FALSE(s->isPlaying());
  w.frame(kDt);
  EXPECT_TRUE(s->isPlaying());
  o->setActive(false);
  EXPECT_FALSE(s->isPlaying());
  o->setActive(true);
  EXPECT_TRUE(s->isPlaying());

  // A clone copies the settings, not the voices; it plays from its own start.
  s->playOneShot(AudioClip::make("horn", 5));
  GameObject* c = w.instantiate(*o);
  auto* cs = c->getComponent<AudioSource>();
  EXPECT_TRUE(cs->voices().empty());
  EXPECT_TRUE(cs->loop());
  w.frame(kDt);
  ASSERT_EQ(cs->voices().size(), 1u);
  EXPECT_FALSE(cs->voices()[0].oneShot);

  auto* quiet = w.createObject("ui")->addComponent<AudioSource>();
  quiet->playOnAwake = false;
  quiet->setClip(AudioClip::make("tick", 0.1f));
  w.frame(kDt);
  EXPECT_FALSE(quiet->isPlaying());
}
