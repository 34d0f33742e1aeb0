// The game scene as data: every authored value of the one game scene.
//
// Data flow: loadSceneData reads scene/game_scene.json (JSON with comments)
// into a SceneData, checks types, unknown keys and value ranges (messages
// name the JSON path), then builds the scene once in a scratch world without
// starting anything and runs the game folders' own scene checks on it.
// Either the data comes back, or one message says what is wrong and where.
// buildGameScene (SceneBuilder.h) turns a checked SceneData into objects at
// every load of "GameScene".
//
// Names in this data are the components' own field names; references
// between parts of the scene are by name (materials, sounds, prefabs, cars)
// and resolved when the file is read, so a SceneData that loaded always
// builds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Input.h"
#include "core/Math.h"
#include "core/audio/AudioClip.h"
#include "core/physics/IPhysics.h"
#include "core/render/TextAnchor.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIScrollbar.h"

namespace bv {

// ---- look and sound -----------------------------------------------------------

struct MaterialData {
  Color color;                  // RGBA 0..1
  bool emissionOn = false;      // glows regardless of light
  Color emission{0, 0, 0, 1};   // RGB glow when emissionOn
  bool transparent = false;     // blended by alpha
};

struct SoundData {
  float length = 0;  // seconds at pitch 1
  AudioSynth synth;  // how the device renders it
};

enum class MeshKind { None, Box, Cylinder, Plane };

// A procedural mesh, centred on its object.
struct MeshData {
  MeshKind kind = MeshKind::None;
  Vec3 size{1, 1, 1};  // box: full size; plane: x = width, z = depth
  float radius = 0.5f; // cylinder (along x)
  float width = 0.2f;  // cylinder length along x
  int segments = 12;   // cylinder sides
};

// ---- components of an object --------------------------------------------------

struct BoxColliderData {
  Vec3 size{1, 1, 1};     // full size in the object's frame
  Vec3 center;            // offset in the object's frame
  bool trigger = false;
  std::string material;   // physics material name; empty = engine default
  int layer = -1;         // -1: on the object itself; else on a child object on this layer
};

struct RigidbodyData {
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool continuousCollision = false;
  uint32_t constraints = 0;  // Constraint bits
};

struct CourseObjectData {
  int activeLevel = 0;               // lowest stored level that spawns it
  bool isPassScoreUpObject = false;  // tells the player car when passed
};

struct NPCCarData {
  bool isCrossRoadCar = true;
  float minVelocityZ = 0, maxVelocityZ = 0;  // units/s
  float minVelocityX = 0, maxVelocityX = 0;  // units/s
  bool useLineChange = false;
  float lineChangeSpeedMin = 0.06f, lineChangeSpeedMax = 0.05f;  // per-step fraction
  float lineChangeMin = 0.9f, lineChangeMax = 2.0f;              // seconds before the change
  bool isChasing = false;
  bool startChasingFromBack = false;
  float chasingDist = 10;                          // units behind the player
  float chasingSpeed = 5000, chasingSpeedMax = 5000;  // force range
  float chasingMaxRot = 0.003f;                     // radians per physics step
  int score = 0;                    // number of an unlabelled car
  int arithmetic = 0;               // NPCCar::Arithmetic of an unlabelled car
  std::string arithmeticTextPrefab; // prefab name; empty = no label
  std::string NPCCarTriggerPrefab;  // prefab name; empty = no front trigger
};

struct CourseNPCData {
  int moveType = 0;        // CourseNPC::MoveType
  Vec3 moveDist;           // step per physics step of a VECTOR walker
  bool isGirl = false;
  std::string animationName = "Walking";
  std::string animationDeathName = "Death_02";
};

struct AudioSourceData {
  std::string clip;        // sound name; empty = none
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = false;
};

struct AnimatorStateData {
  std::string name;
  float length = 1;  // seconds
  bool loop = true;
};

struct ParticleData {
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  float rate = 10;
  int burst = 0;
  float lifetime = 1;
  float speed = 5;
  float size = 1;
  Color color;
  float gravity = 0;
  int maxParticles = 1000;
};

struct TrailData {
  float time = 5;
  float minVertexDistance = 0.1f;
  float startWidth = 0.3f, endWidth = 0.3f;
  Color startColor;
  Color endColor{1, 1, 1, 0};
};

struct Label3DData {
  std::string text;
  Color color;
  float size = 1;
  bool billboard = true;
};

// One scene object with its parts and components, and its children.
struct ObjectData {
  std::string name;
  Vec3 position;        // local, world units
  Vec3 rotation;        // local Euler angles, degrees
  Vec3 scale{1, 1, 1};  // local
  int layer = 0;
  bool active = true;
  MeshData mesh;                      // drawn mesh (MeshFilter + MeshRenderer) when kind != None
  std::string material;               // material name of the mesh
  std::optional<std::vector<std::string>> randomMaterials;  // RandomMaterial list, when the object has one
  std::vector<BoxColliderData> colliders;
  std::optional<RigidbodyData> rigidbody;
  std::optional<CourseObjectData> courseObject;
  std::optional<NPCCarData> npcCar;
  std::optional<CourseNPCData> courseNPC;
  std::optional<int> itemType;        // ItemObject::ItemType
  bool fractureObject = false;
  bool npcCarTrigger = false;         // NPCCarTrigger (a traffic car's front trigger)
  std::optional<AudioSourceData> audioSource;
  std::optional<std::vector<AnimatorStateData>> animator;
  std::optional<ParticleData> particles;
  std::optional<TrailData> trail;
  std::optional<Label3DData> label;
  std::optional<float> autoDestroy;   // AutoDestroy.destroyTime, seconds
  std::vector<ObjectData> children;
};

// ---- stretches of road ----------------------------------------------------------

struct SpawnerData {
  std::string name;
  float betweenDistanceMin = 0, betweenDistanceMax = 0;
  bool useLevelDifficulty = false;
  Vec2 betweenDistanceEasy, betweenDistanceHard;
  float lineWidth = 0;
  int lineCount = 0;
  float lineRandWidth = 0, lineRandHeight = 0;
  float noSpawnBeginDist = 0, noSpawnEndDist = 0;
  bool spawnAtEndLine = false;
  bool alignLeftToLine = false, alignRightToLine = false;
  Vec2 alignX;
  std::vector<ObjectData> templates;  // each carries a CourseObject
};

struct CourseData {
  std::string name;
  float courseDist = 0;                 // length of a crossing, world units
  std::vector<SpawnerData> objectSpawners;
  std::vector<int> randomSpawners;      // indices into objectSpawners
};

// ---- the player's cars ------------------------------------------------------------

struct CarTuning {
  float horsepower = 220, horsepowerMax = 220;
  float tireGrip = 100;
  float lerpTimeToForward = 0, lerpTimeToForwardMax = 0;
  float maxRotAngle = 0, maxRotAngleMax = 0;
  float driftAngle = 0, driftAngleMax = 0;
  float driftTireGrip = 0, driftTireGripMax = 0;
  float LRDragMove = 1000, LRDragMoveMax = 1000;
  float LRDragSteering = 1000, LRDragSteeringMax = 1000;
  float wheelHangDistance = 1;
  Vec3 suspensionLengths{0.4f, 0, 0.4f};
  float suspensionTension = 15;
  float level = 0;
  bool autoCorrectRot = true;
  float MaxLRDragDist = 5;
  float crashStopTime = 0;
  float minVelocityZ = 0, maxVelocityZ = 0;
  float energy = 100;
  float energyLevelUp = 20;
  float maxEnergy = 0;
  float drag = 0, angularDrag = 0;
  int rankStar = -1;
};

struct WheelsData {
  float radius = 0.4f;   // mesh radius
  float width = 0.3f;    // along x
  int segments = 14;
  float x = 1;           // half track (wheels at -x and +x)
  float y = 0.2f;        // wheel centre height above the car's origin
  float front = 1.4f;    // z of the front axle
  float back = -1.4f;    // z of the rear axle
  std::string material;
};

struct ZoneData {
  Vec3 size{10, 2, 8};
  Vec3 center;  // local to the car
};

struct CarData {
  std::string name;
  std::vector<std::string> colors;  // VehicleMaterial variants
  bool hasColors = false;           // false: no VehicleMaterial at all
  ObjectData body;                  // vehicleBody (a mesh on itself) with its parts
  WheelsData wheels;
  ZoneData forwardZone, backZone;   // CarPassTrigger volumes
  CarTuning tuning;
  std::string tirePhysicsMat, bodyPhysicsMat, crashCarMat;
  std::string passCoinParticle, passScoreUp, manyCoinParticle, oneCoinParticle, speedUpEffect, speedUpFire,
      crashEffect, skidPrefab;  // prefab names
  std::string crashSound, speedUpSound, coinSound, npcDeadSound;
  std::vector<std::string> npcDeadClips, npcGirlDeadClips;
  std::string skidSound, accelSound;  // looping clips of the car's two sources
  ParticleData skidSmoke;             // the body smoke effect
  Vec3 skidSmokePosition;
};

// ---- screens -------------------------------------------------------------------

enum class WidgetKind { Panel, Text, Image, Button, Slider, Scrollbar };

struct WidgetData {
  std::string name;
  WidgetKind kind = WidgetKind::Panel;
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset;
  Vec2 size{100, 100};
  Color color;
  bool raycastTarget = true;
  bool shown = true;
  std::string text;  // text widgets and button labels
  int fontSize = 28;
  TextAnchor align = TextAnchor::MiddleCenter;
  Color textColor;   // button labels
  std::string sprite;
  UIImage::Fill fill = UIImage::Fill::None;
  float fillAmount = 1;
  float minValue = 0, maxValue = 1, value = 0;
  bool wholeNumbers = false;
  int steps = 0;
  float handleSize = 0.2f;
  UIScrollbar::Direction direction = UIScrollbar::Direction::LeftToRight;
  std::string bind;    // the component field this widget fills (see SceneBindings.h)
  std::string action;  // buttons: what a click does (see SceneBindings.h)
  std::optional<std::vector<AnimatorStateData>> animator;
  std::vector<WidgetData> children;
};

// ---- managers -------------------------------------------------------------------

struct StageData {
  bool testStage = false;
  int level = 1;
  int maxLevel = 50;
  Vec2 levelLength;
  Vec3 forwardPivot, BehindPivot;  // world positions of the two markers
  int sameCourseCount = 5;
  Vec2 courseDistEasy, courseDistHard;
  float courseUnit = 0;
  std::vector<int> crossApearLevel;
  std::string startEngineSound, saveMeSuccessSound, successSound;
  std::string font;
  int saveMeNeedCoin = 100;
  SpawnerData npcSpawner, itemSpawner;
  ObjectData endLine;
  ObjectData endLineEffect;  // child of the end line, hidden until the line is crossed
};

struct CameraData {
  Vec3 position, rotation;
  float fieldOfView = 60;
  float nearClip = 0.3f, farClip = 1000;
  Color clearColor{0.19f, 0.30f, 0.47f, 1};
};

struct CameraRigData {
  // CarFollow
  float followDistance = 0;
  Vec3 forwardVector{0, 0, 1};
  Vec3 addPos;
  float interpValue = 0;
  // SmoothFollow
  float distance = 10, height = 5;
  float rotationDamping = 0, heightDamping = 0;
  CameraData camera;
};

struct ChaseData {
  int activeLevel = 1;  // stored level from which chasers are released
  float spawnTimeMin = 0, spawnTimeMax = 0;
  ObjectData chaser;    // the chaser template (an NPCCar)
};

struct GroundData {
  std::vector<Vec2> outline;  // (x, z) corners, in order
  float y = 0;
  std::string material;
  std::optional<BoxColliderData> safety;  // catch volume far below the road
  Vec3 safetyPosition;
};

struct UpgradesData {
  std::vector<int> levelUpBasePrices, levelUpAddPrices, levelUpMax;
};

struct GarageData {
  Vec3 position;
  Vec3 carCenterPosition, carCenterRotation;  // local to the stage
  float betweenDist = 0;
  CameraData camera;                // local to the stage
  std::vector<ObjectData> decor;
};

struct WinACarData {
  Vec3 position;
  Vec3 newCarPoint, newCarRotation;  // local to the stage
  ObjectData presentBox;
  std::string newCarEffect;          // prefab name
  std::string winCarSound1, winCarSound2, winCarSound3;
  std::vector<std::string> star3Cars, star2Cars, star1Cars;  // car names
  CameraData camera;
  std::vector<ObjectData> decor;
};

struct AdsData {
  bool isADEnable = true;
  int interstitialFrequancy = 2;
  bool networkAds = true, mediationAds = true, altNetworkAds = true;  // adapters present
  std::string interstitialAdUnitId, rewardAdUnitId, bannerAdUnitId;
};

struct NoticeData {
  int hours = 0, minutes = 0, seconds = 0;
  std::string title, text;
};

struct NotificationsData {
  bool useRandomTime = false;
  int randomTimeInterval = 12;
  int randomTimeMax = 120;
  std::vector<NoticeData> notices;
};

struct SceneData {
  std::map<std::string, MaterialData> materials;
  std::map<std::string, SoundData> sounds;
  std::map<std::string, PhysicsMaterial> physicsMaterials;
  std::map<std::string, ObjectData> prefabs;  // hidden templates, cloned by name
  Color fogColor{0.7f, 0.75f, 0.8f, 1};
  // Layer pairs whose colliders pass through each other.
  std::vector<std::pair<int, int>> ignoredLayerPairs;
  StageData stage;
  std::vector<CourseData> courses;
  std::vector<CourseData> crossCourses;
  Vec3 carsRootPosition;
  std::vector<CarData> cars;
  CameraRigData cameraRig;
  ChaseData chase;
  GroundData ground;
  // Screens: the canvas' children (the eight panels and the overlays).
  std::vector<WidgetData> ui;
  std::string gameOverSE, gameOverSE2;  // UIManager; empty = none
  float saveMeCountTime = 1;            // SaveMeUI.countTime
  std::string saveMeTickSound;
  UpgradesData upgrades;
  GarageData garage;
  WinACarData winACar;
  int earnGold = 0;            // OfflineGold
  int timeStampUnit = 1;       // TimeStamp::TimeUnit
  AdsData ads;
  NotificationsData notifications;
};

// The outcome of reading a scene file: the data, or one message.
struct SceneLoad {
  std::optional<SceneData> data;
  std::string error;
};

// Reads and checks a scene file.
SceneLoad loadSceneData(const std::string& path);
// The same from text; `sourceName` starts parse-error messages.
SceneLoad loadSceneDataFromText(const std::string& text, const std::string& sourceName = "scene");
// The shipped scene file, next to the source tree's scene builder.
std::string defaultScenePath();

}  // namespace bv
