// Named tables (materials, sounds, physics materials, models, prefabs) and
// the object description every part of the scene is made of.
#include <array>
#include <cmath>

#include "core/Layers.h"
#include "scene/SceneParse.h"

namespace bv {

// ---- references ----------------------------------------------------------------

void ParseContext::material(JsonNode& n, std::string_view key, const std::string& name) const {
  // The four checks here are plain lookups in the tables of the scene data. They hold for names
  // that are already entered, so a table must be filled before anything that refers to it is read.
  if (!data.materials.count(name)) n.fail(key, "names no material \"" + name + "\" (see materials)");
}
void ParseContext::sound(JsonNode& n, std::string_view key, const std::string& name) const {
  if (!data.sounds.count(name)) n.fail(key, "names no sound \"" + name + "\" (see sounds)");
}
void ParseContext::prefab(JsonNode& n, std::string_view key, const std::string& name) const {
  if (!data.prefabs.count(name)) n.fail(key, "names no prefab \"" + name + "\" (see prefabs)");
}
void ParseContext::physicsMaterial(JsonNode& n, std::string_view key, const std::string& name) const {
  if (!data.physicsMaterials.count(name)) n.fail(key, "names no physics material \"" + name + "\" (see physicsMaterials)");
}

// str() without a default deals with a missing key; the lookup is then skipped, as otherwise one
// missing key would also be reported as an unknown name. The three other required references work
// the same way.
std::string ParseContext::materialRef(JsonNode& n, std::string_view key) {
  std::string s = n.str(key);
  if (n.has(key)) material(n, key, s);
  return s;
}
std::string ParseContext::soundRef(JsonNode& n, std::string_view key) {
  std::string s = n.str(key);
  if (n.has(key)) sound(n, key, s);
  return s;
}
// Tests for the key before reading, so an absent one gives an empty string and no missing-key
// record. A key that is present must still name a known sound.
std::string ParseContext::optionalSoundRef(JsonNode& n, std::string_view key) {
  return n.has(key) ? soundRef(n, key) : std::string();
}
// Inside parsePrefabs this also accepts a prefab whose description has not been read yet, since
// its name is entered beforehand.
std::string ParseContext::prefabRef(JsonNode& n, std::string_view key) {
  std::string s = n.str(key);
  if (n.has(key)) prefab(n, key, s);
  return s;
}
std::string ParseContext::physicsMaterialRef(JsonNode& n, std::string_view key) {
  std::string s = n.str(key);
  if (n.has(key)) physicsMaterial(n, key, s);
  return s;
}

// Follows "like" from the object to its model, to that model's model and so on, collecting
// pointers to the JSON objects instead of building a merged copy. The layers are filled from the
// back of the array, because the chain is walked from the top layer down while the node wants the
// lowest layer first.
JsonNode ParseContext::withModel(const Json& j, const std::string& path) {
  if (!j.contains("like")) return JsonNode(j, path);
  // Longest chain of models an object may name, one through the next.
  constexpr int kMaxChain = 8;
  static_assert(JsonNode::kMaxLayers >= kMaxChain + 1);
  std::array<const Json*, JsonNode::kMaxLayers> layers{};  // the last model first, the object last
  int chain = 0;                                           // objects of the chain that name a model
  const Json* cur = &j;
  for (int depth = 0; cur->contains("like"); ++depth) {
    const Json& like = (*cur)["like"];
    if (!like.is_string()) throw DataError{path + ".like must be a model name, got " + jsonText(like)};
    const std::string name = like.get<std::string>();
    if (!models || !models->contains(name)) throw DataError{path + ".like names no model \"" + name + "\" (see models)"};
    // A loop is recognised by length: an object may stand on up to eight models, and a ninth
    // "like" throws. This also keeps the index below from going under zero. The name is looked up
    // first, so an unknown model is reported as such at whatever depth it occurs.
    if (depth >= kMaxChain) throw DataError{path + ".like: models refer to each other in a loop"};
    // The object goes to index 8, its model to 7 if that names another, and so on downwards. cur
    // then moves to the named model, and the loop ends at the first one without "like".
    layers[static_cast<size_t>(kMaxChain - chain++)] = cur;
    cur = &(*models)[name];
    if (!cur->is_object()) throw DataError{"models." + name + " must be an object"};
  }
  // The last model whole, then each "like" object over it, the object itself on top.
  layers[static_cast<size_t>(kMaxChain - chain)] = cur;
  // For an object like A, and A like B, chain is 2: B sits at index 6, A at 7 and the object at 8.
  // The node gets a pointer to index 6 and three layers.
  return JsonNode(layers.data() + (kMaxChain - chain), chain + 1, /*baseBelow=*/true, /*skipLike=*/true, path);
}

// ---- tables --------------------------------------------------------------------

namespace {

// choice() gives a position in these lists, which is cast straight to SynthKind or Combine. The
// order must therefore match the enums; add or move a name in both places together.
const std::vector<std::string_view> kSynth = {"Silence", "Tone", "Square", "Noise", "Engine", "Chime"};
const std::vector<std::string_view> kCombine = {"Average", "Minimum", "Multiply", "Maximum"};

void parseMaterials(ParseContext& c, JsonNode& top) {
  for (auto& [name, n] : top.members("materials")) {
    MaterialData m;
    m.color = n.color("color");
    // The presence of the key switches emission on, so an emission of black still counts as on.
    // Without the key the colour is black and the switch is off.
    m.emissionOn = n.has("emission");
    m.emission = n.color("emission", Color{0, 0, 0, 1});
    m.transparent = n.flag("transparent", false);
    n.done();
    c.data.materials[name] = m;
  }
}

void parseSounds(ParseContext& c, JsonNode& top) {
  for (auto& [name, n] : top.members("sounds")) {
    SoundData s;
    s.length = n.num("length");
    mustBePositive(n, "length", s.length);
    s.synth.kind = static_cast<SynthKind>(n.choice("synth", kSynth));
    s.synth.frequency = n.num("frequency", 440);
    // The end frequency falls back to the start frequency just read, so the order of these two
    // lines matters. With frequency 880 and no endFrequency both are 880; with neither key both
    // are 440.
    s.synth.endFrequency = n.num("endFrequency", s.synth.frequency);
    s.synth.attack = n.num("attack", 0.005f);
    s.synth.release = n.num("release", 0.05f);
    s.synth.gain = n.num("gain", 1);
    mustBeNotNegative(n, "frequency", s.synth.frequency);
    mustBeNotNegative(n, "endFrequency", s.synth.endFrequency);
    mustBeNotNegative(n, "attack", s.synth.attack);
    mustBeNotNegative(n, "release", s.synth.release);
    if (n.has("gain") && (s.synth.gain < 0 || s.synth.gain > 1)) n.fail("gain", "must be within 0..1, got " + numText(s.synth.gain));
    n.done();
    c.data.sounds[name] = s;
  }
}

void parsePhysicsMaterials(ParseContext& c, JsonNode& top) {
  for (auto& [name, n] : top.members("physicsMaterials")) {
    PhysicsMaterial m;
    m.dynamicFriction = n.num("dynamicFriction");
    m.staticFriction = n.num("staticFriction");
    m.bounciness = n.num("bounciness", 0);
    // The default 0 is the first name in kCombine, so both combine modes are "Average" when left
    // out.
    m.frictionCombine = static_cast<Combine>(n.choice("frictionCombine", kCombine, 0));
    m.bounceCombine = static_cast<Combine>(n.choice("bounceCombine", kCombine, 0));
    mustBeNotNegative(n, "dynamicFriction", m.dynamicFriction);
    mustBeNotNegative(n, "staticFriction", m.staticFriction);
    if (n.has("bounciness") && (m.bounciness < 0 || m.bounciness > 1))
      n.fail("bounciness", "must be within 0..1, got " + numText(m.bounciness));
    n.done();
    c.data.physicsMaterials[name] = m;
  }
}

// ---- object parts --------------------------------------------------------------

// Sizes and places beyond these are no scene of this game, and would give
// the physics engine boxes it cannot handle.
constexpr double kMaxSize = 200000;
constexpr double kMaxPlace = 1000000;

// Requires three sizes above zero and then applies the upper limit. The test is written as a
// negated "all above zero", so a value that is not a number would fail as well.
void positiveVec(const JsonNode& n, std::string_view key, Vec3 v) {
  if (n.has(key) && !(v.x > 0 && v.y > 0 && v.z > 0))
    n.fail(key, "must hold sizes > 0, got [" + numText(v.x) + ", " + numText(v.y) + ", " + numText(v.z) + "]");
  mustBeWithin(n, key, v, kMaxSize);
}

// Reads at most one mesh from the object's own keys. With none of the three present the MeshData
// keeps its initial kind, which parseObject compares with None to decide about the material. The
// node stays open, since the object has more keys to read; the nested cylinder node is closed
// here.
MeshData parseMesh(JsonNode& n) {
  MeshData m;
  const int kinds = int(n.has("box")) + int(n.has("cylinder")) + int(n.has("plane"));
  if (kinds > 1) n.failHere("must have one mesh at most (box, cylinder or plane)");
  if (n.has("box")) {
    m.kind = MeshKind::Box;
    m.size = n.vec3("box");
    positiveVec(n, "box", m.size);
  } else if (n.has("plane")) {
    m.kind = MeshKind::Plane;
    Vec2 wd = n.vec2("plane");
    if (!(wd.x > 0 && wd.y > 0)) n.fail("plane", "must hold a width and depth > 0");
    // A plane lies flat: [10, 40] becomes the size {10, 0, 40}. Its zero height would not pass
    // positiveVec, so the width and depth are checked on their own above.
    m.size = {wd.x, 0, wd.y};
  } else if (n.has("cylinder")) {
    m.kind = MeshKind::Cylinder;
    JsonNode cy = n.object("cylinder");
    m.radius = cy.num("radius");
    m.width = cy.num("width");
    m.segments = cy.integer("segments", 12);
    mustBePositive(cy, "radius", m.radius);
    mustBePositive(cy, "width", m.width);
    mustBeWithin(cy, "segments", m.segments, 3, 128);
    cy.done();
  }
  return m;
}

// An absent key returns the caller's default without a lookup, so that default may be a value no
// layer name yields.
int parseLayer(JsonNode& n, std::string_view key, int def) {
  if (!n.has(key)) return def;
  const std::string s = n.str(key);
  const int l = layerFromName(s);
  if (l < 0)
    n.fail(key, "names no layer \"" + s + "\" (Default, Car, CarBody, CarWheel, NPCCar, NPC, NPCCharacter, Obstacle, Ground)");
  return l;
}

// Reads one box of an object's "colliders" list. The size is required; centre, trigger, material
// and layer may be left out.
BoxColliderData parseCollider(ParseContext& c, JsonNode& n) {
  BoxColliderData b;
  b.size = n.vec3("box");
  positiveVec(n, "box", b.size);
  b.center = n.vec3("center", Vec3{});
  mustBeWithin(n, "center", b.center, kMaxPlace);
  b.trigger = n.flag("trigger", false);
  // "material" here names an entry of physicsMaterials, whereas the same key on the object itself
  // names one of materials.
  b.material = n.has("material") ? c.physicsMaterialRef(n, "material") : std::string();
  // -1 marks a collider that names no layer. It cannot be confused with a named one, because
  // parseLayer refuses names that give a negative number.
  b.layer = parseLayer(n, "layer", -1);
  n.done();
  return b;
}

// Turns the list of names into one bit mask. An absent or empty list gives 0, meaning nothing is
// frozen, and an unknown name is an error.
uint32_t parseConstraints(JsonNode& n) {
  static const std::vector<std::pair<std::string_view, uint32_t>> kNames = {
      {"FreezePositionX", FreezePositionX}, {"FreezePositionY", FreezePositionY}, {"FreezePositionZ", FreezePositionZ},
      {"FreezeRotationX", FreezeRotationX}, {"FreezeRotationY", FreezeRotationY}, {"FreezeRotationZ", FreezeRotationZ},
      {"FreezePosition", FreezePosition},   {"FreezeRotation", FreezeRotation},   {"FreezeAll", FreezeAll}};
  uint32_t bits = 0;
  for (const std::string& s : n.strings("constraints", {})) {
    bool found = false;
    for (auto& [name, bit] : kNames)
      if (name == s) {
        // Bits are added with OR, so repeated or overlapping names do no harm: FreezeRotation
        // together with FreezeRotationY gives the same mask as FreezeRotation alone.
        bits |= bit;
        found = true;
      }
    if (!found) n.fail("constraints", "names no constraint \"" + s + "\" (FreezePositionX..Z, FreezeRotationX..Z, FreezePosition, FreezeRotation, FreezeAll)");
  }
  return bits;
}

// Mass is the one required key; the others have defaults, with gravity on and the body not
// kinematic.
RigidbodyData parseRigidbody(JsonNode& n) {
  RigidbodyData r;
  r.mass = n.num("mass");
  r.drag = n.num("drag", 0);
  r.angularDrag = n.num("angularDrag", 0.05f);
  r.useGravity = n.flag("useGravity", true);
  r.isKinematic = n.flag("isKinematic", false);
  r.continuousCollision = n.flag("continuousCollision", false);
  r.constraints = parseConstraints(n);
  mustBePositive(n, "mass", r.mass);
  mustBeNotNegative(n, "drag", r.drag);
  mustBeNotNegative(n, "angularDrag", r.angularDrag);
  n.done();
  return r;
}

// Reads the settings of a traffic car; each key may be left out. The two prefab names are looked
// up when given and stay empty otherwise. A prefab may itself hold such a car, which works because
// parsePrefabs enters the names before it reads the descriptions.
NPCCarData parseNPCCar(ParseContext& c, JsonNode& n) {
  NPCCarData d;
  d.isCrossRoadCar = n.flag("isCrossRoadCar", true);
  d.minVelocityZ = n.num("minVelocityZ", 0);
  d.maxVelocityZ = n.num("maxVelocityZ", 0);
  d.minVelocityX = n.num("minVelocityX", 0);
  d.maxVelocityX = n.num("maxVelocityX", 0);
  d.useLineChange = n.flag("useLineChange", false);
  d.lineChangeSpeedMin = n.num("lineChangeSpeedMin", 0.06f);
  d.lineChangeSpeedMax = n.num("lineChangeSpeedMax", 0.05f);
  d.lineChangeMin = n.num("lineChangeMin", 0.9f);
  d.lineChangeMax = n.num("lineChangeMax", 2.0f);
  d.isChasing = n.flag("isChasing", false);
  d.startChasingFromBack = n.flag("startChasingFromBack", false);
  d.chasingDist = n.num("chasingDist", 10);
  d.chasingSpeed = n.num("chasingSpeed", 5000);
  d.chasingSpeedMax = n.num("chasingSpeedMax", 5000);
  d.chasingMaxRot = n.num("chasingMaxRot", 0.003f);
  d.score = n.integer("score", 0);
  // Stored as the position in this list: PLUS 0, MINUS 1, DOT 2, DIVIDE 3. Code that reads the
  // number depends on this order, as it does for moveType and itemType below.
  d.arithmetic = n.choice("arithmetic", {"PLUS", "MINUS", "DOT", "DIVIDE"}, 0);
  d.arithmeticTextPrefab = n.has("arithmeticTextPrefab") ? c.prefabRef(n, "arithmeticTextPrefab") : std::string();
  d.NPCCarTriggerPrefab = n.has("NPCCarTriggerPrefab") ? c.prefabRef(n, "NPCCarTriggerPrefab") : std::string();
  mustBeNotNegative(n, "lineChangeSpeedMin", d.lineChangeSpeedMin);
  mustBeNotNegative(n, "lineChangeSpeedMax", d.lineChangeSpeedMax);
  mustBeNotNegative(n, "lineChangeMin", d.lineChangeMin);
  mustBeNotNegative(n, "lineChangeMax", d.lineChangeMax);
  mustBeNotNegative(n, "chasingMaxRot", d.chasingMaxRot);
  n.done();
  return d;
}

CourseNPCData parseCourseNPC(JsonNode& n) {
  CourseNPCData d;
  d.moveType = n.choice("moveType", {"EXTRA", "VECTOR"}, 0);
  d.moveDist = n.vec3("moveDist", Vec3{});
  d.isGirl = n.flag("isGirl", false);
  d.animationName = n.str("animationName", "Walking");
  d.animationDeathName = n.str("animationDeathName", "Death_02");
  // No has() guard is needed: the defaults are not empty, so an empty name can come just from the
  // file.
  if (d.animationName.empty()) n.fail("animationName", "must not be empty");
  if (d.animationDeathName.empty()) n.fail("animationDeathName", "must not be empty");
  n.done();
  return d;
}

// The clip is optional and is an empty string when left out. A pitch of 0 is refused, while a
// volume of 0 is allowed.
AudioSourceData parseAudioSource(ParseContext& c, JsonNode& n) {
  AudioSourceData a;
  a.clip = c.optionalSoundRef(n, "clip");
  a.volume = n.num("volume", 1);
  a.pitch = n.num("pitch", 1);
  a.loop = n.flag("loop", false);
  a.playOnAwake = n.flag("playOnAwake", false);
  if (n.has("volume") && (a.volume < 0 || a.volume > 1)) n.fail("volume", "must be within 0..1, got " + numText(a.volume));
  mustBePositive(n, "pitch", a.pitch);
  n.done();
  return a;
}

// Later defaults build on earlier values here, so the start width and colour must be read before
// the end ones.
TrailData parseTrail(JsonNode& n) {
  TrailData t;
  t.time = n.num("time");
  t.minVertexDistance = n.num("minVertexDistance", 0.1f);
  t.startWidth = n.num("startWidth", 0.3f);
  t.endWidth = n.num("endWidth", t.startWidth);
  t.startColor = n.color("startColor", Color{});
  // Without an endColor the trail keeps its start colour and fades to alpha 0. The end width, by
  // contrast, defaults to the start width, so the trail does not narrow.
  t.endColor = n.color("endColor", Color{t.startColor.r, t.startColor.g, t.startColor.b, 0});
  mustBePositive(n, "time", t.time);
  mustBeNotNegative(n, "minVertexDistance", t.minVertexDistance);
  mustBeNotNegative(n, "startWidth", t.startWidth);
  mustBeNotNegative(n, "endWidth", t.endWidth);
  n.done();
  return t;
}

Label3DData parseLabel(JsonNode& n) {
  Label3DData l;
  l.text = n.str("text", "");
  l.color = n.color("color", Color{});
  l.size = n.num("size", 1);
  l.billboard = n.flag("billboard", true);
  mustBePositive(n, "size", l.size);
  n.done();
  return l;
}

}  // namespace

// Reads the particle settings, all of them optional, and leaves the node open. parseObject closes
// it straight away; the car's skid smoke takes one more key from the same node. A new caller must
// call done() itself.
ParticleData parseParticles(JsonNode& n) {
  ParticleData p;
  p.duration = n.num("duration", 5);
  p.loop = n.flag("loop", true);
  p.playOnAwake = n.flag("playOnAwake", true);
  p.rate = n.num("rate", 10);
  p.burst = n.integer("burst", 0);
  p.lifetime = n.num("lifetime", 1);
  p.speed = n.num("speed", 5);
  p.size = n.num("size", 1);
  p.color = n.color("color", Color{});
  p.gravity = n.num("gravity", 0);
  p.maxParticles = n.integer("maxParticles", 1000);
  mustBePositive(n, "duration", p.duration);
  mustBeNotNegative(n, "rate", p.rate);
  mustBeNotNegative(n, "burst", p.burst);
  mustBePositive(n, "lifetime", p.lifetime);
  mustBeNotNegative(n, "speed", p.speed);
  mustBeNotNegative(n, "size", p.size);
  mustBeNotNegative(n, "maxParticles", p.maxParticles);
  return p;
}

// Returns the states in file order. Each needs a name and a length above 0, and loops unless told
// otherwise.
std::vector<AnimatorStateData> parseAnimator(JsonNode& n) {
  std::vector<AnimatorStateData> states;
  for (JsonNode& s : n.objects("states")) {
    AnimatorStateData st;
    st.name = s.str("name");
    st.length = s.num("length");
    st.loop = s.flag("loop", true);
    if (s.has("name") && st.name.empty()) s.fail("name", "must not be empty");
    mustBePositive(s, "length", st.length);
    s.done();
    states.push_back(st);
  }
  // An empty list fails just when the key was given, so a missing "states" is not reported twice.
  if (n.has("states") && states.empty()) n.fail("states", "must hold at least one state");
  n.done();
  return states;
}

// Position is required and kept within the same limit as object positions. The field of view is in
// degrees with both ends excluded, so 0 and 179 fail.
CameraData parseCamera(JsonNode& n) {
  CameraData cam;
  cam.position = n.vec3("at");
  mustBeWithin(n, "at", cam.position, kMaxPlace);
  cam.rotation = n.vec3("rot", Vec3{});
  cam.fieldOfView = n.num("fieldOfView", 60);
  cam.nearClip = n.num("near", 0.3f);
  cam.farClip = n.num("far", 1000);
  cam.clearColor = n.color("clearColor", Color{0.19f, 0.30f, 0.47f, 1});
  if (n.has("fieldOfView") && !(cam.fieldOfView > 0 && cam.fieldOfView < 179))
    n.fail("fieldOfView", "must be within (0, 179) degrees, got " + numText(cam.fieldOfView));
  mustBePositive(n, "near", cam.nearClip);
  if (n.has("far") && !(cam.farClip > cam.nearClip)) n.fail("far", "must be beyond near, got " + numText(cam.farClip));
  n.done();
  return cam;
}

// Reads one object and, through parseObjectList, the tree below it. Keys are taken from the object
// laid over its "like" models, so a component or mesh may come from a model. Components are found
// by their key; an absent one leaves its field in ObjectData untouched. The tables must be filled
// first, as references are checked on the spot.
ObjectData parseObject(ParseContext& c, const Json& raw, const std::string& path) {
  JsonNode n = c.withModel(raw, path);
  ObjectData o;
  o.name = n.str("name", "object");
  o.position = n.vec3("at", Vec3{});
  mustBeWithin(n, "at", o.position, kMaxPlace);
  o.rotation = n.vec3("rot", Vec3{});
  // Rotations may go past a full turn, up to 3600, which is ten turns in degrees.
  mustBeWithin(n, "rot", o.rotation, 3600);
  o.scale = n.vec3("scale", Vec3{1, 1, 1});
  positiveVec(n, "scale", o.scale);
  o.layer = parseLayer(n, "layer", 0);
  o.active = n.flag("active", true);
  o.mesh = parseMesh(n);
  // Mesh and material go together: an object with a mesh must name a material, and one without a
  // mesh may not have any. The mesh is therefore read first.
  if (o.mesh.kind != MeshKind::None) o.material = c.materialRef(n, "material");
  else if (n.has("material")) n.fail("material", "needs a mesh (box, cylinder or plane) to paint");
  // The field is set when the key is present, so an empty list stays distinct from no list at all.
  // Each name is checked against the materials table.
  if (n.has("randomMaterials")) {
    o.randomMaterials = n.strings("randomMaterials");
    for (const std::string& m : *o.randomMaterials) c.material(n, "randomMaterials", m);
  }
  for (JsonNode& cn : n.objects("colliders", false)) o.colliders.push_back(parseCollider(c, cn));
  if (auto rb = n.optObject("Rigidbody")) o.rigidbody = parseRigidbody(*rb);
  if (auto co = n.optObject("CourseObject")) {
    CourseObjectData d;
    d.activeLevel = co->integer("activeLevel", 0);
    d.isPassScoreUpObject = co->flag("isPassScoreUpObject", false);
    co->done();
    o.courseObject = d;
  }
  if (auto nc = n.optObject("NPCCar")) o.npcCar = parseNPCCar(c, *nc);
  if (auto cn = n.optObject("CourseNPC")) o.courseNPC = parseCourseNPC(*cn);
  if (auto it = n.optObject("ItemObject")) {
    o.itemType = it->choice("itemType", {"Gold", "SpeedUp"});
    it->done();
  }
  // This component and NPCCarTrigger carry no settings. Their presence, even as an empty object,
  // sets the flag.
  if (auto fo = n.optObject("FractureObject")) {
    fo->done();
    o.fractureObject = true;
  }
  if (auto t = n.optObject("NPCCarTrigger")) {
    t->done();
    o.npcCarTrigger = true;
  }
  if (auto a = n.optObject("AudioSource")) o.audioSource = parseAudioSource(c, *a);
  if (auto a = n.optObject("Animator")) o.animator = parseAnimator(*a);
  if (auto p = n.optObject("ParticleEffect")) {
    o.particles = parseParticles(*p);
    p->done();
  }
  if (auto t = n.optObject("TrailRenderer")) o.trail = parseTrail(*t);
  if (auto l = n.optObject("TextLabel3D")) o.label = parseLabel(*l);
  if (auto ad = n.optObject("AutoDestroy")) {
    // The time is required once AutoDestroy is present, and 0 is allowed. The field stays unset on
    // objects without the component.
    o.autoDestroy = ad->num("destroyTime");
    mustBeNotNegative(*ad, "destroyTime", *o.autoDestroy);
    ad->done();
  }
  // The recursion happens here: each child goes through parseObject and resolves its own "like".
  // done() has to follow, as "children" is a key of this node too.
  o.children = parseObjectList(c, n, "children", false);
  n.done();
  return o;
}

// Reads a required object under a key of its parent. When the key is missing it is recorded and an
// empty ObjectData is returned, so the caller can carry on; callers such as parseCar test has()
// before they judge the result.
ObjectData parseObjectIn(ParseContext& c, JsonNode& parent, std::string_view key) {
  if (!parent.has(key)) {
    parent.object(key);  // records the missing key
    return {};
  }
  const Json& j = *parent.value(key);
  if (!j.is_object()) parent.fail(key, "must be an object, got " + jsonText(j));
  return parseObject(c, j, parent.at(key));
}

// Walks the raw JSON array instead of asking the node for its objects, because parseObject needs
// the raw element to lay its models under it. A missing list gives an empty result, and is
// recorded as missing just when the caller requires it.
std::vector<ObjectData> parseObjectList(ParseContext& c, JsonNode& parent, std::string_view key, bool required) {
  std::vector<ObjectData> out;
  if (!parent.has(key)) {
    if (required) parent.objects(key);  // records the missing key
    return out;
  }
  const Json& arr = *parent.value(key);
  if (!arr.is_array()) parent.fail(key, "must be a list of objects, got " + jsonText(arr));
  out.reserve(arr.size());
  for (size_t i = 0; i < arr.size(); ++i) {
    // The index is part of the path, so an error deep in the tree points to the exact element,
    // such as "[2]" for the third child.
    const std::string p = parent.at(key) + "[" + std::to_string(i) + "]";
    if (!arr[i].is_object()) throw DataError{p + " must be an object, got " + jsonText(arr[i])};
    out.push_back(parseObject(c, arr[i], p));
  }
  return out;
}

// Fills the tables that refer to nothing else, and notes where the models are. It must run before
// parsePrefabs, whose objects use all four.
void parseTables(ParseContext& c, JsonNode& top) {
  parseMaterials(c, top);
  parsePhysicsMaterials(c, top);
  parseSounds(c, top);
  if (top.has("models")) {
    const Json& m = *top.value("models");
    if (!m.is_object()) top.fail("models", "must be an object of named models");
    // Models stay raw JSON: the context keeps a pointer into the scene file's tree, which must
    // outlive the parse. Their contents are checked by withModel and parseObject when an object
    // names them, as a model alone need not be a complete object.
    c.models = &m;
  }
}

// Fills the prefab table in two passes over the same JSON object. Materials, sounds, physics
// materials and models must be in place before the second pass.
void parsePrefabs(ParseContext& c, JsonNode& top) {
  // Names first, so that prefabs may name each other (a car's label).
  if (!top.has("prefabs")) {
    top.object("prefabs");
    return;
  }
  const Json& p = *top.value("prefabs");
  if (!p.is_object()) top.fail("prefabs", "must be an object of named prefabs");
  // An empty entry is enough for the lookup in ParseContext::prefab, so prefab A may name B even
  // though B comes later. Until the second pass reaches B its entry is a placeholder, so its
  // contents must not be used here.
  for (auto it = p.begin(); it != p.end(); ++it) c.data.prefabs[it.key()] = ObjectData{};
  for (auto it = p.begin(); it != p.end(); ++it) {
    const std::string path = "prefabs." + it.key();
    if (!it.value().is_object()) throw DataError{path + " must be an object"};
    ObjectData o = parseObject(c, it.value(), path);
    // The test looks at the prefab's own JSON, not at the merged node. A name that comes from a
    // "like" model is thus replaced by the prefab's key, as is the default "object"; a name
    // written in the prefab itself stays.
    if (!it.value().contains("name")) o.name = it.key();
    c.data.prefabs[it.key()] = std::move(o);
  }
}

}  // namespace bv
