#include "app/Autopilot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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
// Half width of the player car plus a safety margin.
constexpr float kCarHalfWidth = 1.3f;

struct Thing {
  float x, z, halfWidth, halfLength, vx;
  float cost;  // > 0 avoid, < 0 want
};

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

float Autopilot::chooseTargetX(float carX, float carZ, float speed, float lookAhead) {
  auto* sm = StageManager::stageManager.get();
  vehicleController* car = sm ? sm->car() : nullptr;
  const bool canAfford = car && car->energy > 1.5f;
  GameObject* root = sm ? sm->streamingRoot.get() : nullptr;
  std::vector<Thing> things;
  if (root) {
    for (CourseObject* co : root->getComponentsInChildren<CourseObject>()) {
      GameObject* g = co->gameObject();
      Vec3 p = g->transform().position();
      float dz = p.z - carZ;
      if (dz < -2.0f || dz > lookAhead) continue;
      Thing t{p.x, p.z, std::max(co->boundX * 0.5f, 0.5f), std::max(co->boundZ * 0.5f, 0.5f), 0, 0};
      if (auto* rb = g->getComponent<Rigidbody>()) t.vx = rb->velocity().x;
      if (auto* npc = g->getComponent<NPCCar>()) {
        if (npc->crashed) continue;
        bool good = npc->arithmeticText && (npc->arithmetic == NPCCar::PLUS || npc->arithmetic == NPCCar::DOT);
        t.cost = good && canAfford ? -40.0f : 100.0f;
      } else if (g->getComponent<CourseNPC>()) {
        t.cost = 120.0f;
      } else if (auto* item = g->getComponent<ItemObject>()) {
        t.cost = item->itemType == ItemObject::SpeedUp ? -15.0f : -25.0f;
      } else if (g->getComponent<FractureObject>()) {
        t.cost = -2.0f;
      } else if (g->layer() == layers::Obstacle || g->getComponentInChildren<Collider>()) {
        // Anything solid on the road is in the way.
        bool obstacle = g->layer() == layers::Obstacle;
        for (int i = 0; !obstacle && i < g->transform().childCount(); ++i)
          obstacle = g->transform().child(i)->gameObject()->layer() == layers::Obstacle;
        if (!obstacle) continue;
        t.cost = 100.0f;
      } else {
        continue;
      }
      things.push_back(t);
    }
  }
  float best = carX, bestCost = 1e30f;
  for (float x = -kRoadHalfWidth; x <= kRoadHalfWidth + 1e-3f; x += 0.5f) {
    float cost = std::fabs(x - carX) * 0.8f + std::fabs(x - targetX_) * 0.4f;
    for (const Thing& t : things) {
      float dz = std::max(t.z - carZ, 0.0f);
      float tArrive = dz / std::max(speed, 5.0f);
      float px = t.x + t.vx * tArrive;
      float reach = t.halfWidth + kCarHalfWidth;
      float gap = std::fabs(x - px);
      if (gap >= reach + (t.cost > 0 ? 0.8f : 0.0f)) continue;
      // Nearer things matter more; the lateral move needs time to happen.
      float urgency = 1.0f + 30.0f / (dz + 5.0f);
      cost += t.cost * urgency * (t.cost > 0 ? 1.0f : 1.0f - gap / (reach + 1e-3f));
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = x;
    }
  }
  return best;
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
  targetX_ = chooseTargetX(p.x, p.z, speed, lookAhead);

  // A drag of d screen widths this frame pushes the car sideways; aim for a
  // sideways speed that closes the gap, damped by the speed it already has.
  float err = targetX_ - p.x;
  float wantVx = clamp(err * 1.6f, -7.0f, 7.0f);
  float heading = deltaAngle(0.0f, body->transform().eulerAngles().y);
  float vx = car->rbody ? car->rbody->velocity().x : 0.0f;
  float dragPx = (wantVx - vx) * 0.004f * w - heading * 0.0015f * w;
  dragPx = clamp(dragPx, -0.03f * w, 0.03f * w);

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
