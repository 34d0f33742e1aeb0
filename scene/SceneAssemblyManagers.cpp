// The services of the platform, the chase camera rig, the garage and
// win-a-car stages, and the managers (wallet first: its creation puts the
// player car into the scene).
#include "ads/ADManagerForThisGame.h"
#include "ads/AltNetworkAds.h"
#include "ads/MediationAds.h"
#include "ads/NewNetworkAds.h"
#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "core/render/Camera.h"
#include "economy/GarageScene.h"
#include "economy/LevelUpManager.h"
#include "economy/OfflineGold.h"
#include "economy/Shop.h"
#include "economy/TimeStamp.h"
#include "economy/WinACarScene.h"
#include "scene/SceneAssembly.h"
#include "services/AnalyticsStarter.h"
#include "services/LocalNotice.h"
#include "services/LocalNotification.h"
#include "services/SocialLogin.h"
#include "services/StoreReview.h"
#include "services/TrackingConsent.h"
#include "stage/ChaseManager.h"
#include "stage/Course.h"
#include "stage/ObjectSpawner.h"
#include "stage/StageManager.h"
#include "stage/StreamingManager.h"
#include "ui/OtherScenes.h"
#include "ui/UIManager.h"
#include "vehicle/CarFollow.h"
#include "vehicle/SmoothFollow.h"

namespace bv {

// Builds the platform services, the camera rig, the two side stages and the managers, and connects
// them through BuiltScene and the assembly's own members. Most steps create an object, add its
// component and copy values from the description d_. The managers come last, because makeManagers
// dereferences what earlier steps left in b, such as garage, win and chase, and copies the pivots
// and the end line. Links that run both ways, as between stage manager and UI manager, are filled
// once both sides exist. Sounds and prefabs are resolved by name, so their tables must be ready
// beforehand.
void SceneAssembly::makeServices(BuiltScene& b, Transform* parent) {
  // Reminders first: a random series draws its picks at start, before the
  // stage manager seeds the generator for the road.
  const NotificationsData& nd = d_.notifications;
  GameObject* n = w_.createObject("LocalNotification", parent);
  auto* ln = n->addComponent<LocalNotification>();
  ln->useRandomTime = nd.useRandomTime;
  ln->randomTimeInterval = nd.randomTimeInterval;
  ln->randomTimeMax = nd.randomTimeMax;
  // The list keeps the order of the description, and each notice is a child of the
  // LocalNotification object: notice0, notice1 and so on. An empty list adds nothing.
  for (size_t i = 0; i < nd.notices.size(); ++i) {
    GameObject* o = w_.createObject("notice" + std::to_string(i), &n->transform());
    auto* notice = o->addComponent<LocalNotice>();
    notice->hours = nd.notices[i].hours;
    notice->minutes = nd.notices[i].minutes;
    notice->seconds = nd.notices[i].seconds;
    notice->title = nd.notices[i].title;
    notice->text = nd.notices[i].text;
    ln->notifications.push_back(notice);
  }
  b.notifications = ln;
  w_.createObject("SocialLogin", parent)->addComponent<SocialLogin>();
  b.review = w_.createObject("StoreReview", parent)->addComponent<StoreReview>();
  w_.createObject("AnalyticsStarter", parent)->addComponent<AnalyticsStarter>();
  w_.createObject("TrackingConsent", parent)->addComponent<TrackingConsent>();
}

// The pose is local, so a camera moves with its parent and, on the side stages, is hidden with it.
// The object is returned, not the Camera, because the main camera needs a further component; the
// stage cameras drop the result.
GameObject* SceneAssembly::makeCamera(const CameraData& c, const std::string& name, Transform* parent) {
  GameObject* g = w_.createObject(name, parent);
  g->transform().setLocalPose(c.position, Quat::euler(c.rotation));
  auto* cam = g->addComponent<Camera>();
  cam->setFieldOfView(c.fieldOfView);
  cam->setClipPlanes(c.nearClip, c.farClip);
  cam->clearColor = c.clearColor;
  return g;
}

void SceneAssembly::makeCameraRig(BuiltScene& b, Transform* world) {
  const CameraRigData& r = d_.cameraRig;
  // The pivot trails the car; the camera follows the pivot, which outlives
  // every car swap.
  GameObject* pivot = w_.createObject("CarFollow", world);
  // The pivot starts at the position given for the cars' root, so the follow begins there and not
  // at the world origin.
  pivot->transform().setLocalPosition(d_.carsRootPosition);
  auto* cf = pivot->addComponent<CarFollow>();
  cf->distance = r.followDistance;
  cf->forwardVector = r.forwardVector;
  cf->addPos = r.addPos;
  cf->interpValue = r.interpValue;
  b.carFollow = cf;

  mainCamera_ = makeCamera(r.camera, "MainCamera", world);
  auto* sf = mainCamera_->addComponent<SmoothFollow>();
  sf->target = pivot;
  // Two distances are in play: followDistance belongs to the pivot behind the car, distance to the
  // camera behind the pivot. Changing one leaves the other as it is.
  sf->distance = r.distance;
  sf->height = r.height;
  sf->rotationDamping = r.rotationDamping;
  sf->heightDamping = r.heightDamping;
  b.smoothFollow = sf;
}

void SceneAssembly::makeStages(BuiltScene& b, Transform* world) {
  // Both stages are hidden; OtherScenes shows one with its screen.
  {
    const GarageData& g = d_.garage;
    garageStage_ = w_.createObject("GarageStage", world);
    // Hidden before anything is added, so the decor, the camera and the GarageScene are set up on
    // an inactive stage. The active flags of the decor take effect once the stage itself is shown.
    garageStage_->setActive(false);
    garageStage_->transform().setLocalPosition(g.position);
    Transform* t = &garageStage_->transform();
    for (const ObjectData& o : g.decor) makeObject(o, t)->setActive(o.active);
    GameObject* centre = w_.createObject("carCenterPosition", t);
    centre->transform().setLocalPose(g.carCenterPosition, Quat::euler(g.carCenterRotation));
    makeCamera(g.camera, "GarageCamera", t);
    auto* gs = garageStage_->addComponent<GarageScene>();
    gs->carCenterPosition = centre;
    gs->betweenDist = g.betweenDist;
    b.garage = gs;
  }
  {
    const WinACarData& wd = d_.winACar;
    winStage_ = w_.createObject("WinACarStage", world);
    winStage_->setActive(false);
    winStage_->transform().setLocalPosition(wd.position);
    Transform* t = &winStage_->transform();
    for (const ObjectData& o : wd.decor) makeObject(o, t)->setActive(o.active);
    GameObject* point = w_.createObject("newCarPoint", t);
    point->transform().setLocalPose(wd.newCarPoint, Quat::euler(wd.newCarRotation));
    // Made apart from the decor because WinACarScene needs a reference to it. Its active flag is
    // applied by hand, as makeObject leaves that to the caller.
    GameObject* box = makeObject(wd.presentBox, t);
    box->setActive(wd.presentBox.active);
    makeCamera(wd.camera, "WinACarCamera", t);
    auto* src = winStage_->addComponent<AudioSource>();
    // No sound is to start by itself when the stage appears; the clips go to WinACarScene, not to
    // this source.
    src->playOnAwake = false;
    auto* ws = winStage_->addComponent<WinACarScene>();
    ws->newCarPoint = point;
    ws->presentBox = box;
    // sound() and prefab() return null for a name they do not hold, so a misspelt entry ends as a
    // null field and is not reported here.
    ws->winCarSound1 = sound(wd.winCarSound1);
    ws->winCarSound2 = sound(wd.winCarSound2);
    ws->winCarSound3 = sound(wd.winCarSound3);
    ws->newCarEffect = prefab(wd.newCarEffect);
    b.win = ws;
  }
}

// Expects the cars, both side stages, the camera rig and the road to be built; b.garage, b.win and
// b.chase must not be null.
void SceneAssembly::makeManagers(BuiltScene& b, Transform* parent) {
  const StageData& s = d_.stage;
  // Cars are known now: the screens that show them get the same templates.
  b.garage->carsRoot = b.carsRoot;
  WinACarScene* win = b.win;
  win->carsRoot = b.carsRoot;
  // Turns names into template objects in the order given; a name listed twice appears twice in the
  // result.
  auto cars = [&](const std::vector<std::string>& names) {
    std::vector<Ref<GameObject>> out;
    for (const std::string& n : names) out.push_back(carTemplates_[n]);
    return out;
  };
  win->star3Cars = cars(d_.winACar.star3Cars);
  win->star2Cars = cars(d_.winACar.star2Cars);
  win->star1Cars = cars(d_.winACar.star1Cars);

  // The wallet first: its creation clones the selected car into the scene.
  b.shop = w_.createObject("Shop", parent)->addComponent<Shop>();

  GameObject* sm = w_.createObject("StageManager", parent);
  sm->addComponent<AudioSource>()->playOnAwake = false;
  StageManager* st = sm->addComponent<StageManager>();
  b.stage = st;
  st->testStage = s.testStage;
  st->level = s.level;
  st->maxLevel = s.maxLevel;
  st->levelLength = s.levelLength;
  // The pivots, and the end line and its effect further down, are members set by makeStage, so the
  // road has to be built before this.
  st->forwardPivot = forwardPivot_;
  st->BehindPivot = behindPivot_;
  for (Course* c : b.courses) st->courses.push_back(c);
  for (Course* c : b.crossCourses) st->crossCourses.push_back(c);
  st->crossApearLevel = s.crossApearLevel;
  st->sameCourseCount = s.sameCourseCount;
  st->courseDistEasy = s.courseDistEasy;
  st->courseDistHard = s.courseDistHard;
  st->courseUnit = s.courseUnit;
  st->npcSpawner = b.npcSpawner;
  st->itemSpawner = b.itemSpawner;
  st->startEngineSound = sound(s.startEngineSound);
  st->saveMeSuccessSound = sound(s.saveMeSuccessSound);
  st->successSound = sound(s.successSound);
  st->font = s.font;
  st->saveMeNeedCoin = s.saveMeNeedCoin;
  st->endLine = endLine_;
  st->endLineEffect = endLineEffect_;
  st->carFollow = b.carFollow;
  st->smoothFollow = b.smoothFollow;
  st->googleReview = b.review;
  // The chase manager is made with the road, before a stage manager exists, so its link is filled
  // here.
  b.chase->stageManager = st;

  GameObject* um = w_.createObject("UIManager", parent);
  um->addComponent<AudioSource>()->playOnAwake = false;
  UIManager* ui = um->addComponent<UIManager>();
  b.ui = ui;
  // An empty name means no sound and skips the lookup; a name missing from the table also ends as
  // null.
  ui->gameOverSE = d_.gameOverSE.empty() ? nullptr : sound(d_.gameOverSE);
  ui->gameOverSE2 = d_.gameOverSE2.empty() ? nullptr : sound(d_.gameOverSE2);
  ui->stageManager = st;
  // The two managers refer to each other, and neither link can be set until both components exist.
  st->uiManager = ui;

  LevelUpManager* up = w_.createObject("LevelUpManager", parent)->addComponent<LevelUpManager>();
  b.upgrades = up;
  up->levelUpBasePrices = d_.upgrades.levelUpBasePrices;
  up->levelUpAddPrices = d_.upgrades.levelUpAddPrices;
  up->levelUpMax = d_.upgrades.levelUpMax;
  up->shop = b.shop;
  st->levelupManager = up;

  GameObject* adObj = w_.createObject("ADManager", parent);
  auto* ads = adObj->addComponent<ADManagerForThisGame>();
  b.ads = ads;
  const AdsData& ad = d_.ads;
  ads->isADEnable = ad.isADEnable;
  ads->interstitialFrequancy = ad.interstitialFrequancy;
  // Each network is optional: its component is added only when the description switches it on,
  // otherwise the pointer keeps its default. They all sit on the ADManager object.
  if (ad.altNetworkAds) ads->altNetworkAds = adObj->addComponent<AltNetworkAds>();
  if (ad.networkAds) ads->networkAds = adObj->addComponent<NewNetworkAds>();
  if (ad.mediationAds) {
    auto* m = adObj->addComponent<MediationAds>();
    m->interstitialAdUnitId = ad.interstitialAdUnitId;
    m->rewardAdUnitId = ad.rewardAdUnitId;
    m->bannerAdUnitId = ad.bannerAdUnitId;
    // Handed over after its ids are filled in, so the ad manager is not given a half-filled
    // component.
    ads->mediationAds = m;
  }
  ads->stageManager = st;
  ads->winScene = win;
  ads->levelUpManager = up;
  st->adManager = ads;

  TimeStamp* stamp = w_.createObject("TimeStamp", parent)->addComponent<TimeStamp>();
  // The cast takes the described value as it is, so it must be one of the values of TimeUnit.
  stamp->unit = static_cast<TimeStamp::TimeUnit>(d_.timeStampUnit);
  b.stamp = stamp;
  OfflineGold* off = w_.createObject("OfflineGold", parent)->addComponent<OfflineGold>();
  off->timeStamp = stamp;
  off->earnGold = d_.earnGold;
  off->shop = b.shop;
  b.offline = off;

  OtherScenes* other = w_.createObject("OtherScenes", parent)->addComponent<OtherScenes>();
  // These are the hidden objects from makeStages; the panels that go with them are set later, in
  // wireUi.
  other->winACarScene = winStage_;
  other->garageScene = garageStage_;
  other->uiManager = ui;
  b.other = other;

  // The shop was created before the stage and UI managers existed, so its links to them wait until
  // here.
  Shop* shop = b.shop;
  shop->carsRoot = b.carsRoot;
  shop->stageManager = st;
  shop->streamingManager = b.streaming;
  shop->carFollow = b.carFollow;
  shop->uiManager = ui;
}

}  // namespace bv
