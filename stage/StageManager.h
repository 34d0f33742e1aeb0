// The run: one load of the game scene.
//
// The stage manager reads the level from the store, derives the difficulty
// ratio, has the road built ahead of the player car (segments from one
// course, crossings between them), drives the progress bar, ends the level
// at the end line with a short slow motion, scores the distance, pauses and
// resumes with a 3-2-1 count-down, and at game end turns the score into gold
// and records the best. It also gates interstitials between runs and carries
// out the continue after a crash.
//
// Data flow: the roster hands it the player car (ChangeCar); the UI manager
// calls BeginGame, Pause/Play, ShowInterstitial and GameEnd; the ad manager
// grants continues and free gold through SuccessFreeSaveMe/SuccessFreeCoin.
// The statics survive scene reloads for the life of the process.
//
// Split by concern: StageManager.cpp (creation, start, frame tick, pause),
// StageManagerCourse.cpp (building the road), StageManagerEnd.cpp (game end,
// interstitials, pop-up, ad callbacks), StageManagerSaveMe.cpp (continues).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Input.h"
#include "core/Ref.h"

namespace bv {

class ADManager;
class AudioClip;
class CarFollow;
class Course;
class GameObject;
class LevelUpManager;
class ObjectSpawner;
class Shop;
class SmoothFollow;
class StoreReview;
class UIManager;
class UIText;
class vehicleController;

class StageManager : public Comp<StageManager> {
 public:
  // Level layout: the level starts at z = -kLevelStartOffset and ends at
  // levelEnd = L - kLevelStartOffset.
  static constexpr float kLevelStartOffset = 5000.0f;
  static constexpr float kSlowMotionScale = 0.25f;
  static constexpr float kSlowMotionSeconds = 1.3f;  // real time
  static constexpr float kInterstitialGapSeconds = 30.0f;  // real time
  static constexpr int kDistanceScorePerUnit = 6;
  static constexpr int kFreeCoinGold = 60;
  static constexpr const char* kLeaderboard = "vexomirranking";

  // ---- run ----
  bool isEndless = false;      // no level end, no clear
  bool testStage = false;      // the scene-set level overwrites the stored one
  int level = 1;               // read from "Level" at creation
  int maxLevel = 50;           // level at which the level part of the ratio is 1
  Vec2 levelLength;            // level length L at ratio 0 (x) and 1 (y), world units
  float levelEnd = 0;          // z of the end line
  Ref<vehicleController> playerCar;   // found on start; replaced by ChangeCar
  Ref<GameObject> forwardPivot;       // world z = look-ahead distance
  Ref<GameObject> BehindPivot;        // world z = look-behind distance (negative)

  // ---- course streaming ----
  std::vector<Ref<Course>> courses;       // segment courses; one per run
  std::vector<Ref<Course>> crossCourses;  // crossing courses
  std::vector<int> crossApearLevel;       // lowest level of each crossing
  int sameCourseCount = 5;                // consecutive levels sharing a segment course
  int currentCourseIndex = 0;
  Ref<Course> currentCourse;
  Vec2 courseDistEasy;                    // (min, max) segment length at ratio 0
  Vec2 courseDistHard;                    // (min, max) segment length at ratio 1
  float courseUnit = 0;                   // segment lengths are whole multiples of this
  float currentCourseZ = 0;               // z up to which the road is built
  bool nowCross = false;                  // the last stretch was a crossing
  Ref<ObjectSpawner> npcSpawner;          // traffic of every segment
  Ref<ObjectSpawner> itemSpawner;         // items of every segment

  // ---- sounds, widgets, managers ----
  std::shared_ptr<AudioClip> startEngineSound;
  std::shared_ptr<AudioClip> saveMeSuccessSound;
  std::shared_ptr<AudioClip> successSound;
  std::string font;                    // the UI font; switched to point filtering at creation
  Ref<GameObject> streamingRoot;       // found at creation
  int distanceScore = 0;
  Ref<UIManager> uiManager;
  Ref<UIText> pauseTimerText;
  Ref<GameObject> endLine;
  Ref<GameObject> endLineEffect;
  Ref<Shop> shop;                      // found at creation
  int saveMeCount = 0;                 // continues used in this run
  int saveMeNeedCoin = 100;            // price of the gold continue; -1 once used
  bool isFreeCoinVideo = false;        // which reward the rewarded-video callbacks grant
  float pauseTime = -1;                // remaining resume count-down, real seconds
  bool pause = false;                  // pause panel up, not resumed yet
  bool pauseEnd = false;               // count-down over, normal time back
  Ref<CarFollow> carFollow;
  Ref<SmoothFollow> smoothFollow;
  Ref<ADManager> adManager;
  Ref<LevelUpManager> levelupManager;
  Ref<StoreReview> googleReview;
  float slowMotionTime = -1;           // real time the end-line slow motion began
  bool isLevelEnd = false;             // the car crossed the end line in this run
  Ref<GameObject> soCloseText;         // template of the near-pass pop-up

  // ---- statics (survive scene reloads) ----
  static int score;                    // run score; may be negative
  static float LevelRatio;             // difficulty ratio in [0, 1]
  static bool isResetScore;            // creation resets score while true
  static Ref<StageManager> stageManager;  // the loaded scene's stage manager
  static float exInterstitialime;      // real time of the last interstitial

  // ---- operations ----
  void ChangeCar(vehicleController* vehicle);
  void BeginGame();
  void Pause();
  void Play();
  void Restart();
  bool GameEnd();
  void ShowInterstitial();
  void MusicOnOff(const std::shared_ptr<AudioClip>& clip);
  void PlaySoClose();
  void SaveMe();
  void SaveMeCoin();
  void SuccessFreeSaveMe();
  void SuccessFreeCoin();
  void SpawnCourse(bool firstTime);
  void SpawnCross();
  void RateGame() {}
  void Scoreboard() {}
  void ShareGame() {}
  void ShareGameScreenShot() {}
  void OnInterstitialEnd(const void* /*sender*/, const void* /*args*/) {}

  // ---- advertisement event callbacks (each logs one line) ----
  void onBannerLoaded();
  void onBannerFailedToLoad();
  void onBannerShown();
  void onBannerClicked();
  void onInterstitialLoaded();
  void onInterstitialFailedToLoad();
  void onInterstitialShown();
  void onInterstitialClicked();
  void onInterstitialClosed();
  void onSkippableVideoLoaded();
  void onSkippableVideoFailedToLoad();
  void onSkippableVideoShown();
  void onSkippableVideoClosed();
  void onSkippableVideoFinished();
  void onNonSkippableVideoLoaded();
  void onNonSkippableVideoFailedToLoad();
  void onNonSkippableVideoShown();
  void onNonSkippableVideoClosed();
  void onNonSkippableVideoFinished();
  void onRewardedVideoLoaded();
  void onRewardedVideoFailedToLoad();
  void onRewardedVideoShown();
  void onRewardedVideoClosed();
  void onRewardedVideoFinished(double amount, const std::string& name);

  // ---- hooks ----
  void onCreate() override;
  void onStart() override;
  void tick() override;
  void onAppPause(bool paused) override;
  void onDestroy() override;
  void visitRefs(RefVisitor& v) override;

  // The player car, or null; the car swap re-points it.
  vehicleController* car() const;
  // World z of the player car (0 without one).
  float carZ() const;
  // Level-part of the ratio, min(level / maxLevel, 1), kept within [0, 1].
  float levelPartRatio() const;
  // GetLevelUpLVRatio(track) of the upgrade manager, 0 without one.
  float upgradeRatio(int track) const;
  // lerp(levelLength.x, levelLength.y, LevelRatio) - kLevelStartOffset.
  float computeLevelEnd() const;
  // True once GameEnd ran in this scene.
  bool gameEnded() const { return gameEnded_; }
  // True once the run set-up (car strength, energy, end line) was done.
  bool runSetUpDone() const { return runSetUpDone_; }

 private:
  void updateLevelRatio();
  void levelEndStep();
  void countDownStep();
  void keysStep();
  void runSetUp();
  void setUpCar(vehicleController& c);
  void dropGoneNearPasses();
  void playOnce(const std::shared_ptr<AudioClip>& clip);
  void log(const std::string& line);
  void buildCourse(Course& c, float begin, float end);
  void runSpawner(ObjectSpawner* s, float begin, float end);

  bool runSetUpDone_ = false;
  float setUpLevelRatio_ = 0;       // LevelRatio the run set-up used
  Ref<vehicleController> setUpCar_; // the car that got the set-up last
  bool gameEnded_ = false;
};

}  // namespace bv
