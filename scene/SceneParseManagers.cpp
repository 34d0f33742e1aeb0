// The camera rig, the screens' managers, the garage and win-a-car stages,
// offline gold, ads and reminder notifications. Ranges that the economy and
// screen checks cover (economy/EconomyValidation.h, ui/UIValidation.h) are
// left to them.
#include <algorithm>

#include "scene/SceneParse.h"

namespace bv {

namespace {

// Fills the rig from the three parts of "camera". Cars should already be in c.data.cars, because
// the target check looks their names up there to pick its message.
void parseCameraRig(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("camera");
  CameraRigData& r = c.data.cameraRig;
  {
    JsonNode f = n.object("CarFollow");
    r.followDistance = f.num("distance");
    r.forwardVector = f.vec3("forwardVector");
    r.addPos = f.vec3("addPos");
    r.interpValue = f.num("interpValue");
    // The has() test keeps a missing key from also being judged by its range. Both ends pass, so 0
    // and 1 are valid.
    if (f.has("interpValue") && (r.interpValue < 0 || r.interpValue > 1))
      f.fail("interpValue", "must be within 0..1, got " + numText(r.interpValue));
    f.done();
  }
  {
    JsonNode s = n.object("SmoothFollow");
    // A car swap re-points only CarFollow, so the camera must follow its
    // pivot, which outlives every car.
    const std::string target = s.str("target");
    // Any name but "CarFollow" is refused; only the message differs. "playerCar" or the name of a
    // listed car gets the first one, which explains the car swap, and any other word gets the
    // second. The accepted value is a constant, so it is not stored.
    if (s.has("target") && target != "CarFollow") {
      if (target == "playerCar" || std::any_of(c.data.cars.begin(), c.data.cars.end(),
                                               [&](const CarData& car) { return car.name == target; }))
        s.fail("target", "must not be the player car itself (a car swap would leave the camera on the old car); use \"CarFollow\"");
      s.fail("target", "must be \"CarFollow\" (the pivot that outlives a car swap), got \"" + target + "\"");
    }
    r.distance = s.num("distance");
    r.height = s.num("height");
    r.rotationDamping = s.num("rotationDamping");
    r.heightDamping = s.num("heightDamping");
    mustBeNotNegative(s, "rotationDamping", r.rotationDamping);
    mustBeNotNegative(s, "heightDamping", r.heightDamping);
    s.done();
  }
  {
    JsonNode cam = n.object("Camera");
    // parseCamera runs only when the key is present; without it the rig's camera keeps its
    // default.
    if (n.has("Camera")) r.camera = parseCamera(cam);
  }
  n.done();
}

// Reads a placement into two fields of the caller. "at" has no default, while a point without
// "rot" gets a zero rotation.
void parsePoint(JsonNode& parent, std::string_view key, Vec3& at, Vec3& rot) {
  JsonNode p = parent.object(key);
  at = p.vec3("at");
  rot = p.vec3("rot", Vec3{});
  p.done();
}

void parseGarage(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("GarageScene");
  GarageData& g = c.data.garage;
  g.position = n.vec3("at");
  parsePoint(n, "carCenterPosition", g.carCenterPosition, g.carCenterRotation);
  g.betweenDist = n.num("betweenDist");
  {
    JsonNode cam = n.object("Camera");
    if (n.has("Camera")) g.camera = parseCamera(cam);
  }
  g.decor = parseObjectList(c, n, "decor", false);
  n.done();
}

// Returns the names in file order, duplicates included, once each has been found among the parsed
// cars. The cars must therefore be read before this runs. An empty list passes here.
std::vector<std::string> carList(ParseContext& c, JsonNode& n, std::string_view key) {
  std::vector<std::string> names = n.strings(key);
  for (const std::string& s : names)
    if (std::none_of(c.data.cars.begin(), c.data.cars.end(), [&](const CarData& car) { return car.name == s; }))
      n.fail(key, "names no car \"" + s + "\" (see cars)");
  return names;
}

void parseWinACar(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("WinACarScene");
  WinACarData& w = c.data.winACar;
  w.position = n.vec3("at");
  parsePoint(n, "newCarPoint", w.newCarPoint, w.newCarRotation);
  w.presentBox = parseObjectIn(c, n, "presentBox");
  w.newCarEffect = c.prefabRef(n, "newCarEffect");
  w.winCarSound1 = c.soundRef(n, "winCarSound1");
  w.winCarSound2 = c.soundRef(n, "winCarSound2");
  w.winCarSound3 = c.soundRef(n, "winCarSound3");
  // The three lists are checked in the order 3, 2, 1, so with several unknown names the one
  // reported comes from the earliest list read.
  w.star3Cars = carList(c, n, "star3Cars");
  w.star2Cars = carList(c, n, "star2Cars");
  w.star1Cars = carList(c, n, "star1Cars");
  {
    JsonNode cam = n.object("Camera");
    if (n.has("Camera")) w.camera = parseCamera(cam);
  }
  w.decor = parseObjectList(c, n, "decor", false);
  n.done();
}

void parseAds(ParseContext& c, JsonNode& top) {
  AdsData& a = c.data.ads;
  {
    JsonNode n = top.object("ADManager");
    a.isADEnable = n.flag("isADEnable");
    // The key is spelled this way in the scene file too; changing the spelling here alone would
    // make the value in the file go unread and the default 2 apply.
    a.interstitialFrequancy = n.integer("interstitialFrequancy", 2);
    a.networkAds = n.flag("networkAds");
    a.mediationAds = n.flag("mediationAds");
    a.altNetworkAds = n.flag("altNetworkAds");
    n.done();
  }
  {
    JsonNode n = top.object("MediationAds");
    // A key written into the shipped file would be a built-in secret.
    if (n.has("sdkKey"))
      n.fail("sdkKey", "must not be in the scene file (the key is read from the environment variable BRISVANE_AD_SDK_KEY)");
    a.interstitialAdUnitId = n.str("interstitialAdUnitId");
    a.rewardAdUnitId = n.str("rewardAdUnitId");
    a.bannerAdUnitId = n.str("bannerAdUnitId");
    n.done();
  }
}

// Reads the series settings first and the reminders after them, since the last two checks need
// both: one limits the length of the random series, the other needs a reminder to choose from.
void parseNotifications(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("LocalNotification");
  NotificationsData& d = c.data.notifications;
  d.useRandomTime = n.flag("useRandomTime");
  // With the defaults, 120 / 12 gives a series of 10. The division is on integers and drops the
  // remainder, so a maximum of 2411 still gives 200 and passes the limit below, while 2412 gives
  // 201 and fails.
  d.randomTimeInterval = n.integer("randomTimeInterval", 12);
  d.randomTimeMax = n.integer("randomTimeMax", 120);
  // The interval is a divisor further down, so it must be 1 or more; the limit check tests that
  // again before it divides.
  mustBeAtLeast(n, "randomTimeInterval", d.randomTimeInterval, 1);
  mustBeNotNegative(n, "randomTimeMax", d.randomTimeMax);
  for (JsonNode& r : n.objects("notifications")) {
    NoticeData x;
    // The three parts default to 0 and are only kept from being negative. They are not held below
    // 60, so 90 minutes is accepted as written.
    x.hours = r.integer("hours", 0);
    x.minutes = r.integer("minutes", 0);
    x.seconds = r.integer("seconds", 0);
    x.title = r.str("title");
    x.text = r.str("text");
    mustBeNotNegative(r, "hours", x.hours);
    mustBeNotNegative(r, "minutes", x.minutes);
    mustBeNotNegative(r, "seconds", x.seconds);
    r.done();
    d.notices.push_back(x);
  }
  // Every reminder of the series is an object made at start.
  if (d.useRandomTime && d.randomTimeInterval >= 1 && d.randomTimeMax / d.randomTimeInterval > 200)
    n.fail("randomTimeMax", "gives " + std::to_string(d.randomTimeMax / d.randomTimeInterval) +
                                " reminders (randomTimeMax / randomTimeInterval); at most 200");
  // Without the random series an empty list is fine. With it, a list that is present but empty is
  // refused.
  if (d.useRandomTime && n.has("notifications") && d.notices.empty())
    n.fail("notifications", "must hold at least one reminder for the random series to choose from");
  n.done();
}

}  // namespace

// Reads the managers' sections one after another, each in its own scope and ended by done() once
// its keys are read. It must run after the cars are parsed, because parseCameraRig and carList
// search them.
void parseManagers(ParseContext& c, JsonNode& top) {
  parseCameraRig(c, top);
  {
    JsonNode n = top.object("UIManager");
    c.data.gameOverSE = c.optionalSoundRef(n, "gameOverSE");
    c.data.gameOverSE2 = c.optionalSoundRef(n, "gameOverSE2");
    n.done();
  }
  {
    JsonNode n = top.object("SaveMeUI");
    c.data.saveMeCountTime = n.num("countTime");
    c.data.saveMeTickSound = c.soundRef(n, "tickSound");
    n.done();
  }
  {
    JsonNode n = top.object("LevelUpManager");
    // The three lists are taken as they stand; their lengths are not compared with each other
    // here.
    c.data.upgrades.levelUpBasePrices = n.ints("levelUpBasePrices");
    c.data.upgrades.levelUpAddPrices = n.ints("levelUpAddPrices");
    c.data.upgrades.levelUpMax = n.ints("levelUpMax");
    n.done();
  }
  parseGarage(c, top);
  parseWinACar(c, top);
  {
    JsonNode n = top.object("OfflineGold");
    c.data.earnGold = n.integer("earnGold");
    n.done();
  }
  {
    JsonNode n = top.object("TimeStamp");
    // choice() yields the position in this list, so "SECOND" is stored as 0 and "DAY" as 3.
    // Reordering the names would change what a stored unit means.
    c.data.timeStampUnit = n.choice("unit", {"SECOND", "MINUTE", "HOUR", "DAY"});
    n.done();
  }
  parseAds(c, top);
  parseNotifications(c, top);
}

}  // namespace bv
