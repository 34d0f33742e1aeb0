// The player's car templates. "carDefaults" holds what the cars share; each
// car in "cars" is read as carDefaults with the car's own keys merged over it.
// The car rules no component checks itself are checked here: four wheels
// with a real mesh, non-empty cry lists, a speed reference above 0 for the
// engine sound, a skid-trail template, near-pass zones that overlap, a rank
// of 1 to 3.
#include <set>

#include "scene/SceneParse.h"

namespace bv {

namespace {

// Reads the car's handling numbers and then checks their ranges in a second pass. autoCorrectRot
// is the one key here with a default; the others are read without one, so each has to come from
// the car or from carDefaults. The node is left open, because parseController goes on to read its
// material, prefab and sound keys from the same object and closes it there.
void parseTuning(JsonNode& n, CarTuning& t) {
  t.horsepower = n.num("horsepower");
  t.horsepowerMax = n.num("horsepowerMax");
  t.tireGrip = n.num("tireGrip");
  t.lerpTimeToForward = n.num("lerpTimeToForward");
  t.lerpTimeToForwardMax = n.num("lerpTimeToForwardMax");
  t.maxRotAngle = n.num("maxRotAngle");
  t.maxRotAngleMax = n.num("maxRotAngleMax");
  t.driftAngle = n.num("driftAngle");
  t.driftAngleMax = n.num("driftAngleMax");
  t.driftTireGrip = n.num("driftTireGrip");
  t.driftTireGripMax = n.num("driftTireGripMax");
  t.LRDragMove = n.num("LRDragMove");
  t.LRDragMoveMax = n.num("LRDragMoveMax");
  t.LRDragSteering = n.num("LRDragSteering");
  t.LRDragSteeringMax = n.num("LRDragSteeringMax");
  t.wheelHangDistance = n.num("wheelHangDistance");
  t.suspensionLengths = n.vec3("suspensionLengths");
  t.suspensionTension = n.num("suspensionTension");
  t.level = n.num("level");
  t.autoCorrectRot = n.flag("autoCorrectRot", true);
  t.MaxLRDragDist = n.num("MaxLRDragDist");
  t.crashStopTime = n.num("crashStopTime");
  t.minVelocityZ = n.num("minVelocityZ");
  t.maxVelocityZ = n.num("maxVelocityZ");
  t.energy = n.num("energy");
  t.energyLevelUp = n.num("energyLevelUp");
  t.maxEnergy = n.num("maxEnergy");
  t.drag = n.num("drag");
  t.angularDrag = n.num("angularDrag");
  t.rankStar = n.integer("rankStar");

  // These may be zero but not negative. Each value is read again by key, this time with a default
  // of 0, so a key that is absent from both layers yields 0 and passes here, leaving just the
  // report made by the first read.
  for (const char* k : {"horsepower", "horsepowerMax", "tireGrip", "driftTireGrip", "driftTireGripMax", "LRDragMove",
                        "LRDragMoveMax", "LRDragSteering", "LRDragSteeringMax", "suspensionTension", "level",
                        "crashStopTime", "energyLevelUp", "maxEnergy", "drag", "angularDrag"})
    mustBeNotNegative(n, k, n.num(k, 0));
  // Fractions with both ends allowed: 0, 0.2 and 1 pass, while 1.5 or -0.1 fails. A new fraction
  // in CarTuning belongs in this list as well as in the reads above.
  for (const char* k : {"lerpTimeToForward", "lerpTimeToForwardMax"}) {
    const float v = n.num(k, 0);
    if (n.has(k) && (v < 0 || v > 1)) n.fail(k, "must be within 0..1 (a fraction per physics tick), got " + numText(v));
  }
  // Angles are in degrees and unsigned, so 180 is the largest accepted value and a turn to the
  // other side cannot be written as a negative number.
  for (const char* k : {"maxRotAngle", "maxRotAngleMax", "driftAngle", "driftAngleMax"}) {
    const float v = n.num(k, 0);
    if (n.has(k) && (v < 0 || v > 180)) n.fail(k, "must be within 0..180 degrees, got " + numText(v));
  }
  // Zero is refused for these three, unlike the values in the first list.
  mustBePositive(n, "wheelHangDistance", t.wheelHangDistance);
  mustBePositive(n, "MaxLRDragDist", t.MaxLRDragDist);
  mustBePositive(n, "energy", t.energy);
  // The engine sound's speed reference lies between these two; it must be above 0.
  if (n.has("minVelocityZ") && !(t.minVelocityZ > 0))
    n.fail("minVelocityZ", "must be > 0 (the engine sound's speed reference), got " + numText(t.minVelocityZ));
  if (n.has("maxVelocityZ") && !(t.maxVelocityZ > 0))
    n.fail("maxVelocityZ", "must be > 0 (the engine sound's speed reference), got " + numText(t.maxVelocityZ));
  if (n.has("rankStar") && (t.rankStar < 1 || t.rankStar > 3))
    n.fail("rankStar", "must be 1, 2 or 3, got " + std::to_string(t.rankStar));
}

// Reads a list of sound names and looks each one up in the sounds table. An empty list is an error
// of its own, but it is reported when the key is present, so a missing key is not reported a
// second time as an empty list.
std::vector<std::string> soundList(ParseContext& c, JsonNode& n, std::string_view key) {
  std::vector<std::string> out = n.strings(key);
  for (const std::string& s : out) c.sound(n, key, s);
  if (n.has(key) && out.empty()) n.fail(key, "must hold at least one sound (cries of a hit pedestrian)");
  return out;
}

// Fills the tuning, the physics materials, the effect prefabs and the sounds of one car from its
// "vehicleController" object. The references are checked against the tables in the context, so
// parseTables and parsePrefabs must have run before. done() comes last, once parseTuning and the
// reads below have taken their keys.
void parseController(ParseContext& c, JsonNode& n, CarData& car) {
  parseTuning(n, car.tuning);
  car.tirePhysicsMat = c.physicsMaterialRef(n, "tirePhysicsMat");
  car.bodyPhysicsMat = c.physicsMaterialRef(n, "bodyPhysicsMat");
  car.crashCarMat = c.physicsMaterialRef(n, "crashCarMat");
  car.passCoinParticle = c.prefabRef(n, "passCoinParticle");
  car.passScoreUp = c.prefabRef(n, "passScoreUp");
  car.manyCoinParticle = c.prefabRef(n, "manyCoinParticle");
  car.oneCoinParticle = c.prefabRef(n, "oneCoinParticle");
  car.speedUpEffect = c.prefabRef(n, "speedUpEffect");
  car.speedUpFire = c.prefabRef(n, "speedUpFire");
  car.crashEffect = c.prefabRef(n, "crashEffect");
  car.skidPrefab = c.prefabRef(n, "skidPrefab");
  car.crashSound = c.soundRef(n, "crashSound");
  car.speedUpSound = c.soundRef(n, "speedUpSound");
  car.coinSound = c.soundRef(n, "coinSound");
  car.npcDeadSound = c.soundRef(n, "npcDeadSound");
  car.npcDeadClips = soundList(c, n, "npcDeadClips");
  car.npcGirlDeadClips = soundList(c, n, "npcGirlDeadClips");
  car.skidSound = c.soundRef(n, "skidSound");
  car.accelSound = c.soundRef(n, "accelSound");
  // object() is called even when the key is absent, which records it as missing; the block below
  // then runs on a real object. "at" is this caller's own key beside the particle keys, which is
  // why parseParticles leaves done() to its callers.
  JsonNode smoke = n.object("skidSmokeEffect");
  if (n.has("skidSmokeEffect")) {
    car.skidSmokePosition = smoke.vec3("at", Vec3{});
    car.skidSmoke = parseParticles(smoke);
    smoke.done();
  }
  n.done();
}

// Reads one description shared by the car's wheels: a single radius, width and material, with x,
// y, front and back for their places. "segments" may be left out and is then 14.
void parseWheels(ParseContext& c, JsonNode& n, WheelsData& w) {
  w.radius = n.num("radius");
  w.width = n.num("width");
  w.segments = n.integer("segments", 14);
  w.x = n.num("x");
  w.y = n.num("y");
  w.front = n.num("front");
  w.back = n.num("back");
  w.material = c.materialRef(n, "material");
  // The rig sizes each wheel's collider from its mesh: it must have one.
  mustBePositive(n, "radius", w.radius);
  mustBePositive(n, "width", w.width);
  // Three segments are the fewest that still enclose a round shape's cross-section; 128 is the
  // upper limit, the same range parseMesh uses for cylinders.
  mustBeWithin(n, "segments", w.segments, 3, 128);
  mustBePositive(n, "x", w.x);
  // The comparison is strict: front 1.4 with back -1.3 passes, equal values fail. It waits for
  // both keys, since a missing one has no real value to compare.
  if (n.has("front") && n.has("back") && !(w.front > w.back))
    n.fail("front", "must lie ahead of back (" + numText(w.back) + "), got " + numText(w.front));
  n.done();
}

// Reads a box given by full size and centre. parseCar relies on full sizes when it takes half of
// size.z to find the zone's ends.
ZoneData parseZone(JsonNode& n) {
  ZoneData z;
  z.size = n.vec3("size");
  z.center = n.vec3("center");
  if (n.has("size") && !(z.size.x > 0 && z.size.y > 0 && z.size.z > 0)) n.fail("size", "must hold sizes > 0");
  n.done();
  return z;
}

// Reads one car from the merged node, so a key counts as present whether the car or carDefaults
// supplies it. Checks that compare parts of the car run after those parts are read, and are
// guarded by has() so that they don't judge the default values left by a missing part.
CarData parseCar(ParseContext& c, JsonNode& n) {
  CarData car;
  car.name = n.str("name");
  if (n.has("name") && car.name.empty()) n.fail("name", "must not be empty");
  // Presence is kept apart from content: no "colors" key means a car without variants, while an
  // empty list is an error. The strings are read with an empty default, so leaving the key out is
  // not recorded as missing.
  car.hasColors = n.has("colors");
  car.colors = n.strings("colors", {});
  for (const std::string& m : car.colors) c.material(n, "colors", m);
  if (car.hasColors && car.colors.empty())
    n.fail("colors", "must hold at least one material (leave it out for a car without colour variants)");
  // The body is a full scene object, so it may have children and its own "like" model. The mesh
  // check looks at the body itself; a mesh on one of its children does not satisfy it.
  car.body = parseObjectIn(c, n, "body");
  if (n.has("body") && car.body.mesh.kind == MeshKind::None)
    n.fail("body", "needs a mesh of its own (the rig measures the body's length from it)");
  {
    // The same pattern serves the wheels and both zones: object() records a missing key, and the
    // parser runs when the key is there.
    JsonNode w = n.object("wheels");
    if (n.has("wheels")) parseWheels(c, w, car.wheels);
  }
  {
    JsonNode z = n.object("forwardZone");
    if (n.has("forwardZone")) car.forwardZone = parseZone(z);
  }
  {
    JsonNode z = n.object("backZone");
    if (n.has("backZone")) car.backZone = parseZone(z);
  }
  // A passing car must enter the back zone before it leaves the forward zone.
  if (n.has("forwardZone") && n.has("backZone")) {
    // Works out the rear end of the forward zone and the front end of the back zone, with z
    // growing forwards. A forward zone at z 5 of length 10 ends at 0; a back zone at z -3 of
    // length 8 reaches 1, and 0 < 1 overlaps. With a length of 6 it reaches 0, and zones that
    // merely touch are refused.
    const float forwardRear = car.forwardZone.center.z - car.forwardZone.size.z / 2;
    const float backFront = car.backZone.center.z + car.backZone.size.z / 2;
    if (!(forwardRear < backFront))
      n.fail("backZone", "must overlap forwardZone along z (a passing car enters the back zone before it leaves the forward zone)");
  }
  {
    JsonNode v = n.object("vehicleController");
    if (n.has("vehicleController")) parseController(c, v, car);
  }
  n.done();
  return car;
}

}  // namespace

// Reads the root position, then builds each car from its layers and appends it to the scene data
// in list order. The cars name materials, sounds and prefabs, so those tables must be filled
// first.
void parseCars(ParseContext& c, JsonNode& top) {
  JsonNode root = top.object("carsRoot");
  c.data.carsRootPosition = root.vec3("at");
  root.done();

  const Json* defaults = nullptr;  // none: each car is laid over an empty object
  if (top.has("carDefaults")) {
    defaults = top.value("carDefaults");
    if (!defaults->is_object()) top.fail("carDefaults", "must be an object");
  }
  if (!top.has("cars")) {
    top.objects("cars");  // records the missing key
    return;
  }
  // The has() test above makes this dereference valid: value() is reached when the key exists.
  const Json& cars = *top.value("cars");
  if (!cars.is_array()) top.fail("cars", "must be a list of cars");
  std::set<std::string> names;
  for (size_t i = 0; i < cars.size(); ++i) {
    const std::string path = "cars[" + std::to_string(i) + "]";
    if (!cars[i].is_object()) throw DataError{path + " must be an object"};
    // Lowest layer first, so the car's keys win over the defaults. Without defaults the first
    // entry is null, and layers + 1 steps past it to hand over the car alone.
    const Json* layers[2] = {defaults, &cars[i]};
    JsonNode n = defaults ? JsonNode(layers, 2, /*baseBelow=*/true, /*skipLike=*/false, path)
                          : JsonNode(layers + 1, 1, /*baseBelow=*/false, /*skipLike=*/false, path);
    CarData car = parseCar(c, n);
    // insert() reports false when the name is already in the set, so the error names the later of
    // two cars with the same name.
    if (!names.insert(car.name).second) throw DataError{path + ".name \"" + car.name + "\" is used by another car"};
    c.data.cars.push_back(std::move(car));
  }
}

}  // namespace bv
