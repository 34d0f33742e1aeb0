// The free-gold cool-down: one instance for the whole process, on its own
// object that survives scene loads, made on first use. rewardTime is the real
// time since start-up (seconds) until which the free-gold offer rests.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class World;

class RewardTime : public Comp<RewardTime> {
 public:
  static constexpr float kCoolDownSeconds = 150.0f;

  float rewardTime = -0.1f;  // real seconds since start-up; the offer rests until then

  // The single instance in `w`, made (object "RewardTime", kept across
  // loads) when there is none or the last one was destroyed.
  static RewardTime& Instance(World& w);

  // True while the free-gold offer rests at real time `now`.
  bool coolingDown(double now) const { return now < rewardTime; }

 private:
  static Ref<RewardTime> s_instance;
};

}  // namespace bv
