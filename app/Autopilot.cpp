#include "app/Autopilot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/ui/UIButton.h"
#include "stage/CourseNPC.h"
#include "stage/CourseObject.h"
#include "stage/FractureObject.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

bool containsWord(const std::string& name, const char* word) {
  std::string n = name, w = word;
  for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n.find(w) != std::string::npos;
}

// A person needs a moment between two presses.
constexpr uint64_t kPressGapFrames = 20;

// Road half width the car may use; lanes lie within it.
constexpr float kRoadHalfWidth = 5.0f;
// Steering: sideways speed per unit of distance to the target lane, its
// limit, and how much the heading leans against the speed already there.
constexpr float kGain = 0.9f;
constexpr float kMaxVx = 6.0f;
constexpr float kDamp = 1.0f;

// Half width and half length of the player car, with a little room.
constexpr float kCarHalfWidth = 1.3f;
constexpr float kCarHalfLength = 2.4f;
// Extra sideways room kept from what hurts.
constexpr float kMargin = 0.5f;
// More room still from what moves unpredictably, units.
constexpr float kUnsteadyRoom = 0.7f;
// A wanted car is best met this share of the way out to where the two
// would just miss: one corner clips it and the car drives on.
constexpr float kGlanceShare = 0.6f;
// Time between two looks along a plan, seconds.
constexpr float kSampleStep = 0.1f;
// Share of the full energy the car keeps before it goes for labels.
constexpr float kSpareEnergyShare = 0.5f;
// How far ahead in time the plan looks, seconds.
constexpr float kHorizon = 3.0f;
// A harmful meeting this soon on the best lane lifts the finger, seconds.
constexpr float kCoastWithin = 0.7f;
constexpr float kCoastForCrossingWithin = 1.6f;
// No coasting below this speed (units/s), nor for longer than this (frames).
constexpr float kCoastMinSpeed = 8.0f;
constexpr int kCoastMaxFrames = 25;
// What moves sideways faster than this crosses the road, units/s.
constexpr float kCrossingSpeed = 2.0f;
// Below this forward speed a drag hardly turns the car, units/s.
constexpr float kTurnlessSpeed = 4.0f;
// Standing this far askew, degrees, the car is let go to straighten.
constexpr float kStraightenHeading = 35.0f;

}  // namespace

UIButton* findButton(GameObject* panel, const char* const* words, int nWords, const char* exclude) {
  if (!panel || !panel->activeInHierarchy()) return nullptr;
  for (UIButton* b : panel->getComponentsInChildren<UIButton>()) {
    if (!b->interactable || !b->isActiveAndEnabled()) continue;
    const std::string& n = b->gameObject()->name();
    if (exclude && containsWord(n, exclude)) continue;
    for (int i = 0; i < nWords; ++i)
      if (containsWord(n, words[i])) return b;
  }
  return nullptr;
}

void Autopilot::resetRun() {
  continues_ = 0;
  wantNext_ = -1;
  askedThisDeath_ = false;
  fingerDown_ = false;
  coast_ = false;
  waitForCrossing_ = false;
  blocked_ = false;
  coastFrames_ = 0;
  targetX_ = 0;
  lookTick_ = 0;
  lastSeen_.clear();
}

bool Autopilot::press(UIButton* b, uint64_t frame) {
  if (!b || frame < lastPress_ + kPressGapFrames) return false;
  lastPress_ = frame;
  if (onPress_) onPress_(b);
  return b->click();
}

// Returns true when a panel other than the in-game one is up (no driving).
bool Autopilot::pressButtons(uint64_t frame) {
  auto* sm = StageManager::stageManager.get();
  UIManager* ui = sm ? sm->uiManager.get() : nullptr;
  if (!ui) ui = world_.findObjectOfType<UIManager>();
  if (!ui) return true;

  if (UIManager::shown(ui->mainUI)) {
    if (opts_.autoUpgrade && pressUpgrade(ui, frame)) return true;
    static const char* const start[] = {"start", "play"};
    static const char* const endless[] = {"endless"};
    UIButton* b = opts_.endless ? findButton(ui->mainUI.get(), endless, 1)
                                : findButton(ui->mainUI.get(), start, 2, "endless");
    press(b, frame);
    return true;
  }
  if (UIManager::shown(ui->saveMeUI)) {
    if (askedThisDeath_) return true;
    GameObject* choice = nullptr;
    if (opts_.onSaveMe == ContinueChoice::Ad) choice = ui->saveMeFreeButton.get();
    if (opts_.onSaveMe == ContinueChoice::Gold) choice = ui->saveMeCoinButton.get();
    UIButton* b = choice && choice->activeInHierarchy() ? choice->getComponent<UIButton>() : nullptr;
    if (!b || !b->interactable) {
      static const char* const no[] = {"nothanks", "no thanks", "skip", "close"};
      b = findButton(ui->saveMeUI.get(), no, 4);
      if (press(b, frame)) askedThisDeath_ = true;
    } else if (press(b, frame)) {
      askedThisDeath_ = true;
      ++continues_;
    }
    return true;
  }
  if (UIManager::shown(ui->inGameUI)) {
    askedThisDeath_ = false;
    return false;
  }
  if (UIManager::shown(ui->resultUI)) {
    if (!ui->isGameEnd || wantNext_ < 0) return true;
    static const char* const next[] = {"next"};
    static const char* const retry[] = {"retry", "again", "restart"};
    UIButton* b = nullptr;
    if (wantNext_ == 1) b = findButton(ui->resultUI.get(), next, 1);
    if (!b) b = findButton(ui->resultUI.get(), retry, 3);
    press(b, frame);
    return true;
  }
  // Pause, garage, coin or win-a-car panels: go back.
  for (const Ref<GameObject>* p : {&ui->pauseUI, &ui->garageUI, &ui->coinUI, &ui->winACarUI}) {
    if (!UIManager::shown(*p)) continue;
    static const char* const back[] = {"back", "resume", "close", "play"};
    press(findButton(p->get(), back, 4), frame);
  }
  return true;
}

LanePlan planLane(const std::vector<SeenThing>& things, float carX, float speed, float lastTarget,
                  float lateralSpeed) {
  LanePlan plan;
  float nearestBlock = 1e30f;
  for (const SeenThing& t : things) {
    const float side = std::fabs(t.x - carX) - t.halfWidth - kCarHalfWidth;
    if (t.cost > 0 && std::fabs(t.z) < t.halfLength + kCarHalfLength && side < kMargin && side < nearestBlock) {
      nearestBlock = side;
      plan.blocked = true;
      plan.blockerX = t.x;
    }
  }
  // The stretch of time in which car and thing are level along the road
  // (the car holding its speed, the thing its velocity) does not depend on
  // the lane: worked out once per thing. Nothing that hurts is trusted to
  // keep ahead: the car is the one accelerating.
  struct Window {
    const SeenThing* t;
    float t0, t1, reachX;
  };
  static thread_local std::vector<Window> windows;
  windows.clear();
  for (const SeenThing& t : things) {
    const float reachZ = t.halfLength + kCarHalfLength;
    const float dz = t.z;
    float rv = t.vz - speed;  // < 0: the car closes in
    if (t.cost > 0 && dz > 0) rv = std::min(rv, -1.0f);
    float t0, t1;
    if (std::fabs(rv) < 0.05f) {
      if (std::fabs(dz) >= reachZ) continue;
      t0 = 0;
      t1 = kHorizon;
    } else {
      float a = (-reachZ - dz) / rv, b = (reachZ - dz) / rv;
      t0 = std::max(std::min(a, b), 0.0f);
      t1 = std::min(std::max(a, b), kHorizon);
      if (t0 > t1) continue;
    }
    const float reachX = t.halfWidth + kCarHalfWidth + (t.cost > 0 ? kMargin + t.room : 0.0f);
    windows.push_back({&t, t0, t1, reachX});
  }
  float bestCost = 1e30f;
  float bestSoonestHit = 1e30f;  // of the chosen lane: when it still meets something harmful
  bool bestHitCrosses = false;   // ...and whether that thing is crossing the road
  for (float x = -kRoadHalfWidth; x <= kRoadHalfWidth + 1e-3f; x += 0.5f) {
    // Moving costs a little, and so does changing one's mind.
    float cost = std::fabs(x - carX) * 0.4f + std::fabs(x - lastTarget) * 0.8f;
    float soonestHit = 1e30f;
    bool hitCrosses = false;
    const float moveTime = std::fabs(x - carX) / lateralSpeed;
    const float slide = std::max(moveTime, 1e-3f);
    for (const Window& w : windows) {
      const SeenThing& t = *w.t;
      const float t0 = w.t0, t1 = w.t1, reachX = w.reachX;
      // The sideways distance is linear in time but for one bend, where the
      // car's slide ends: if it keeps one sign and stays clear of reachX at
      // both ends and at the bend, no sample below can come within reachX.
      // The slack is far above the rounding of the samples.
      {
        auto apart = [&](float tt) { return carX + (x - carX) * std::min(1.0f, tt / slide) - (t.x + t.vx * tt); };
        const float slack = 0.01f + 1e-4f * (std::fabs(carX) + std::fabs(x) + std::fabs(t.x) + std::fabs(t.vx));
        float lo = apart(t0), hi = lo;
        const float e = apart(t1);
        lo = std::min(lo, e), hi = std::max(hi, e);
        if (slide > t0 && slide < t1) {
          const float m = apart(slide);
          lo = std::min(lo, m), hi = std::max(hi, m);
        }
        if (lo > reachX + slack || hi < -reachX - slack) continue;
      }
      // How near the two come sideways in that stretch, and for how long
      // they overlap, the car sliding from where it is toward x.
      float nearest = 1e30f, first = -1, overlap = 0;
      for (float tt = t0;; tt = std::min(tt + kSampleStep, t1)) {
        float carAt = carX + (x - carX) * std::min(1.0f, tt / slide);
        float gap = std::fabs(carAt - (t.x + t.vx * tt));
        nearest = std::min(nearest, gap);
        if (gap < reachX) {
          if (first < 0) first = tt;
          overlap += kSampleStep;
        }
        if (tt >= t1) break;
      }
      if (first < 0) continue;
      // What comes sooner matters more.
      const float urgency = 1.0f + 2.0f / (first + 0.3f);
      if (t.cost > 0) {
        // The longer the two stay in each other's way, the worse.
        cost += t.cost * urgency * (0.5f + std::min(overlap, 1.5f) + (reachX - nearest) / reachX);
        if (first < soonestHit) {
          soonestHit = first;
          hitCrosses = std::fabs(t.vx) > kCrossingSpeed;
        }
      } else if (t.glance) {
        const float aim = kGlanceShare * reachX;
        cost += t.cost * urgency * std::max(0.0f, 1.0f - std::fabs(nearest - aim) / aim);
      } else {
        cost += t.cost * urgency * (1.0f - nearest / reachX);
      }
    }
    if (cost < bestCost) {
      bestCost = cost;
      plan.targetX = x;
      bestSoonestHit = soonestHit;
      bestHitCrosses = hitCrosses;
    }
  }
  // Even the best lane meets something soon: slow down and let it go. Not
  // when already in its way: then only steering gets out.
  // Crossing traffic is waited for from further off: it will be gone if the
  // car arrives a little later, and slowing takes time.
  const float within = bestHitCrosses ? kCoastForCrossingWithin : kCoastWithin;
  plan.coast = bestSoonestHit > kSampleStep && bestSoonestHit < within;
  plan.waitForCrossing = plan.coast && bestHitCrosses;
  return plan;
}

Autopilot::Autopilot(World& w, AutopilotOptions o) : world_(w), opts_(o) {
  // A seed stands for a player: one looks at the road more often than
  // another, and trusts its car's sideways speed more or less.
  uint64_t z = o.seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  lookEvery_ = 1 + static_cast<int>(z % 3);
  lateralSpeed_ = 4.2f + static_cast<float>((z >> 8) % 1000) / 1000.0f * 1.6f;
}

LanePlan Autopilot::look(float carX, float carZ, float speed, float lookAhead) {
  auto* sm = StageManager::stageManager.get();
  vehicleController* car = sm ? sm->car() : nullptr;
  // A label costs a hit (or two, when the struck car is caught again):
  // worth it only while the car has energy to spare.
  const bool canAfford = car && car->energy >= std::max(4.0f, car->maxEnergy * kSpareEnergyShare);
  GameObject* root = sm ? sm->streamingRoot.get() : nullptr;
  const float dt = std::max(world_.time().deltaTime(), 1e-4f);
  std::vector<SeenThing>& things = things_;
  things.clear();
  seen_.clear();
  courseObjects_.clear();
  auto lastPosition = [&](uint64_t key) -> const Vec3* {
    auto it = std::lower_bound(lastSeen_.begin(), lastSeen_.end(), key,
                               [](const std::pair<uint64_t, Vec3>& e, uint64_t k) { return e.first < k; });
    return it != lastSeen_.end() && it->first == key ? &it->second : nullptr;
  };
  if (root) {
    root->collectInChildren<CourseObject>(courseObjects_, false);
    for (CourseObject* co : courseObjects_) {
      GameObject* g = co->gameObject();
      Vec3 p = g->transform().position();
      float dz = p.z - carZ;
      if (dz < -6.0f || dz > lookAhead) continue;
      // How it moves, from where it was at the last look (as a player sees it).
      const uint64_t key = (uint64_t{g->rawRef().slot} << 32) | g->rawRef().gen;
      Vec3 v;
      if (const Vec3* last = lastPosition(key)) v = (p - *last) / (dt * lookEvery_);
      seen_.push_back({key, p});
      SeenThing t{p.x, dz, std::max(co->boundX * 0.5f, 0.5f), std::max(co->boundZ * 0.5f, 0.5f), v.x, v.z, 0};
      if (auto* npc = g->getComponent<NPCCar>()) {
        // A label pays once; after that (or with no label) the car only hurts.
        bool good = !npc->crashed && !npc->crashScoreDone && npc->arithmeticText &&
                    (npc->arithmetic == NPCCar::PLUS || npc->arithmetic == NPCCar::DOT);
        t.cost = good && canAfford ? -30.0f : 100.0f;
        t.glance = t.cost < 0;
        // A struck car tumbles and slides where nobody can tell.
        if (npc->crashed) t.room = kUnsteadyRoom;
      } else if (g->getComponent<CourseNPC>()) {
        // People step out of the way slowly and cost the most.
        t.cost = 120.0f;
        t.room = kUnsteadyRoom;
      } else if (auto* item = g->getComponent<ItemObject>()) {
        t.cost = item->itemType == ItemObject::SpeedUp ? -12.0f : -20.0f;
      } else if (g->getComponent<FractureObject>()) {
        t.cost = -2.0f;
      } else {
        bool obstacle = g->layer() == layers::Obstacle;
        for (int i = 0; !obstacle && i < g->transform().childCount(); ++i)
          obstacle = g->transform().child(i)->gameObject()->layer() == layers::Obstacle;
        if (!obstacle) continue;
        t.cost = 100.0f;
      }
      things.push_back(t);
    }
  }
  std::sort(seen_.begin(), seen_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::swap(lastSeen_, seen_);
  if (opts_.trace && traceTick_ % 30 == 0)
    for (const SeenThing& t : things)
      if (t.z < 80)
        *opts_.trace << "  sees x " << t.x << " dz " << t.z << " hw " << t.halfWidth << " hl " << t.halfLength << " v "
                     << t.vx << "," << t.vz << " cost " << t.cost << "\n";
  return planLane(things, carX, speed, targetX_, lateralSpeed_);
}

Autopilot::Pointer Autopilot::steer(const Input& in) {
  auto* sm = StageManager::stageManager.get();
  vehicleController* car = sm ? sm->car() : nullptr;
  const float w = in.screenWidth();
  if (!car || car->currentState != vehicleController::Run || !car->physicsBody) {
    fingerDown_ = false;
    return {false, {w * 0.5f, 100}};
  }
  GameObject* body = car->physicsBody.get();
  Vec3 p = body->transform().position();
  float speed = std::max(car->zVel, 0.0f);
  float lookAhead = std::max(car->forwardDist, 20.0f);
  if (++lookTick_ >= static_cast<uint64_t>(lookEvery_)) {
    lookTick_ = 0;
    LanePlan plan = look(p.x, p.z, speed, lookAhead);
    targetX_ = plan.targetX;
    coast_ = plan.coast;
    waitForCrossing_ = plan.waitForCrossing;
    blocked_ = plan.blocked;
    blockerX_ = plan.blockerX;
  }

  // The car goes sideways mostly by its heading: aim for the heading whose
  // sideways speed closes the gap, and drag by what turns it there. A drag of
  // d pixels turns the car by 2 x (d / width x 1000) x LRDragSteering x step
  // degrees in the next physics tick.
  float err = targetX_ - p.x;
  float zv = std::max(car->zVel, 3.0f);
  float heading = deltaAngle(0.0f, body->transform().eulerAngles().y);
  float vx = car->rbody ? car->rbody->velocity().x : 0.0f;
  // The sideways speed lags the heading (no grip while the finger is down),
  // so the heading also answers for the speed already there.
  float wantVx = clamp(err * kGain, -kMaxVx, kMaxVx);
  wantVx += (wantVx - vx) * kDamp;
  float wantHeading = std::asin(clamp(wantVx / zv, -0.45f, 0.45f)) * kRad2Deg;
  float turn = clamp(wantHeading - heading, -6.0f, 6.0f);
  float steerRate = std::max(car->LRDragSteeringCurrent, 1.0f) * world_.time().fixedDeltaTime();
  float dragPx = turn / (2.0f * steerRate) * w / 1000.0f;
  dragPx = clamp(dragPx, -0.04f * w, 0.04f * w);
  // Too slow to turn (the turn rate follows the speed): the drag's own
  // sideways push is all there is, so push off what is alongside, else
  // toward the lane.
  if (car->zVel < kTurnlessSpeed && std::fabs(heading) > kStraightenHeading) {
    // Standing askew (after a spin, facing a wall): let go, and the car
    // turns back toward the road by itself.
    fingerDown_ = false;
    return {false, {w * 0.5f, 200}};
  }
  if (car->zVel < kTurnlessSpeed) {
    if (blocked_) dragPx = (p.x >= blockerX_ ? 0.02f : -0.02f) * w;
    else if (std::fabs(err) > 0.5f) dragPx = (err > 0 ? 0.02f : -0.02f) * w;
  }

  // Finger up: no engine force, the car slows and straightens. Never for
  // long, and not when slow already: a standing car cannot steer away.
  // Crossing traffic (a train, a car across the road) clears by itself:
  // wait for it as long as it takes.
  if (coast_ && (waitForCrossing_ || (speed > kCoastMinSpeed && coastFrames_ < kCoastMaxFrames))) {
    ++coastFrames_;
    fingerDown_ = false;
    return {false, {w * 0.5f, 200}};
  }
  if (!coast_) coastFrames_ = 0;
  if (!fingerDown_) {
    fingerDown_ = true;
    pointerX_ = w * 0.5f;
    return {true, {pointerX_, 200}};
  }
  float next = pointerX_ + dragPx;
  if (next < 2.0f || next > w - 2.0f) {
    // Out of screen: lift the finger and put it down again in the middle.
    fingerDown_ = false;
    return {false, {pointerX_, 200}};
  }
  pointerX_ = next;
  if (opts_.trace && car->runStats.hits != lastHits_) {
    lastHits_ = car->runStats.hits;
    GameObject* root = sm->streamingRoot.get();
    for (CourseObject* co : root ? root->getComponentsInChildren<CourseObject>() : std::vector<CourseObject*>{}) {
      Vec3 q = co->gameObject()->transform().position();
      if (distance(q, p) < 7.0f && !co->gameObject()->getComponent<ItemObject>())
        *opts_.trace << "pilot: hit near " << co->gameObject()->name() << " at " << q.x << "," << q.z
                     << " layer " << co->gameObject()->layer() << " car " << p.x << "," << p.z << "\n";
    }
  }
  if (opts_.trace && ++traceTick_ % 30 == 0)
    *opts_.trace << "pilot: z " << p.z << " x " << p.x << " -> " << targetX_ << " vx " << vx << " zVel " << car->zVel
                 << " heading " << heading << " energy " << car->energy << " drag " << dragPx << " hits "
                 << car->runStats.hits << "\n";
  return {true, {pointerX_, 200}};
}

Autopilot::Pointer Autopilot::decide(uint64_t frame, const Input& in) {
  if (pressButtons(frame)) {
    fingerDown_ = false;
    return {false, {in.screenWidth() * 0.5f, 100}};
  }
  return steer(in);
}

}  // namespace bv
