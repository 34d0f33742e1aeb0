// The end of a run: score into gold, best score, review count-down; the
// interstitial gate; the near-pass pop-up; the advertisement event log.
#include "ads/ADManager.h"
#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/render/Animator.h"
#include "core/sdk/ILeaderboard.h"
#include "core/sdk/ILog.h"
#include "core/store/ISettingsStore.h"
#include "economy/Shop.h"
#include "services/StoreReview.h"
#include "stage/StageManager.h"

namespace bv {

namespace {
constexpr float kSoCloseSeconds = 2.0f;
// Game ends without a new best that pass before the count first reaches 0. The first of them seeds
// RateDone with 4 and lowers it to 3 at once, so the fourth one reaches 0.
constexpr int kFirstRateCountDown = 4;
constexpr int kRateCountDownStep = 10;
}  // namespace

// Returns true only when the score beat the stored best. Call it once per run: each call adds
// distanceScore to score again and passes the total to the shop.
bool StageManager::GameEnd() {
  // Set before anything else, because SaveMeCoin and SuccessFreeSaveMe test this flag and refuse
  // to revive a run that has ended.
  gameEnded_ = true;
  score = satAdd(score, distanceScore);
  if (Shop* s = shop.get()) {
    // Gold is paid before the store is looked up, so a missing store costs the player the record
    // but not the gold.
    s->GainCurrentGold(score);
    s->ApplyCurrentGold();
  }
  ISettingsStore* store = world().services().store;
  if (!store) return false;

  // A score equal to the best is not a record and takes the count-down path below.
  if (score > store->get("BestScore2")) {
    store->set("BestScore2", score);
    if (ILeaderboard* lb = world().services().leaderboard) {
      // The callback captures this pointer by value and never touches the stage manager, which may
      // be gone when the outcome arrives.
      ILog* logger = world().services().log;
      lb->reportScore(
          kLeaderboard, score,
          [logger](bool ok) {
            if (logger) logger->line(ok ? "Reported score successfully" : "Failed to report score");
          },
          // The report outlives the scene: its outcome is only a log line.
          alwaysAlive());
    }
    // Leaving here keeps RateDone untouched, so a record run does not count towards the
    // count-down.
    return true;
  }

  if (!store->has("RateDone")) store->set("RateDone", kFirstRateCountDown);
  store->set("RateDone", satSub(store->get("RateDone"), 1));
  store->flush();
  // A damaged store may hold a count below 0; it restarts as if it reached 0.
  if (store->get("RateDone") <= 0) {
    if (!store->has("RateShowCount")) store->set("RateShowCount", 0);
    store->set("RateShowCount", satAdd(store->get("RateShowCount"), 1));
    // Each round is longer than the last: RateShowCount 1 gives 10 game ends, 2 gives 20, 3 gives
    // 30.
    store->set("RateDone", satMul(store->get("RateShowCount"), kRateCountDownStep));
  }
  if (StoreReview* r = googleReview.get()) r->ShowInAppReview();
  return false;
}

void StageManager::ShowInterstitial() {
  const double now = world().time().realtimeSinceStartup();
  ADManager* ads = adManager.get();
  if (!ads) return;
  // The gap must be strictly exceeded: after an ad at 100 s, a call at 130 s shows nothing and one
  // at 131 s may. An ad that is not ready leaves the time unchanged, so the next call can try
  // again.
  if (now > static_cast<double>(exInterstitialime) + kInterstitialGapSeconds && ads->IsInterstitialReady()) {
    ads->ShowInterstitial();
    exInterstitialime = static_cast<float>(now);
  }
}

void StageManager::PlaySoClose() {
  GameObject* tpl = soCloseText.get();
  if (!tpl) return;
  // Each near pass gets its own copy, so pop-ups may overlap and the template stays available for
  // the next one.
  GameObject* pop = world().instantiate(*tpl, tpl->transform().parent());
  pop->transform().setPosition(tpl->transform().position());
  pop->transform().setLocalScale(tpl->transform().localScale());
  pop->setActive(true);
  if (auto* anim = pop->getComponent<Animator>()) anim->play("NearPassAni");
  // Removal is delayed by two seconds, leaving the animation time to be seen.
  world().destroy(pop, kSoCloseSeconds);
}

// ---- advertisement event callbacks ------------------------------------------

void StageManager::onBannerLoaded() { log("Banner loaded"); }
void StageManager::onBannerFailedToLoad() { log("Banner failed"); }
void StageManager::onBannerShown() { log("Banner opened"); }
void StageManager::onBannerClicked() { log("banner clicked"); }
void StageManager::onInterstitialLoaded() { log("Interstitial loaded"); }
void StageManager::onInterstitialFailedToLoad() { log("Interstitial failed"); }
void StageManager::onInterstitialShown() { log("Interstitial opened"); }
void StageManager::onInterstitialClicked() { log("Interstitial clicked"); }
void StageManager::onInterstitialClosed() { log("Interstitial closed"); }
void StageManager::onSkippableVideoLoaded() { log("Skippable Video loaded"); }
void StageManager::onSkippableVideoFailedToLoad() { log("Skippable Video failed"); }
void StageManager::onSkippableVideoShown() { log("Skippable Video opened"); }
void StageManager::onSkippableVideoClosed() { log("Skippable Video closed"); }
void StageManager::onSkippableVideoFinished() { log("Skippable Video finished"); }
void StageManager::onNonSkippableVideoLoaded() { log("NonSkippable Video loaded"); }
void StageManager::onNonSkippableVideoFailedToLoad() { log("NonSkippable Video failed"); }
void StageManager::onNonSkippableVideoShown() { log("NonSkippable Video opened"); }
void StageManager::onNonSkippableVideoClosed() { log("NonSkippable Video closed"); }
void StageManager::onNonSkippableVideoFinished() { log("NonSkippable Video finished"); }
void StageManager::onRewardedVideoLoaded() { log("Rewarded Video loaded"); }
void StageManager::onRewardedVideoFailedToLoad() { log("Rewarded Video failed"); }
void StageManager::onRewardedVideoShown() { log("Rewarded Video opened"); }

void StageManager::onRewardedVideoClosed() {
  // isFreeCoinVideo splits the rewards: the continue is granted here, the gold in
  // onRewardedVideoFinished.
  if (!isFreeCoinVideo) SuccessFreeSaveMe();
  log("Rewarded Video closed");
}

// The reported amount and name are ignored; the gold granted is the fixed kFreeCoinGold.
void StageManager::onRewardedVideoFinished(double /*amount*/, const std::string& /*name*/) {
  if (isFreeCoinVideo) SuccessFreeCoin();
}

}  // namespace bv
