/*
 * Turns the live state of a soak run into samples, and the samples into one pass or fail line.
 * SoakProbe::take() gathers counts from the world, physics and process memory, and reduces the
 * frame costs collected since the previous call to a median and a maximum. judgeSoak() then runs
 * the rows of the metric table through judgeGrowth(), and adds last-over-first ratios that leave
 * the verdict alone. findBadPose() stands apart from this path and describes the first pose value
 * that is not finite. The two line functions render a sample or a verdict as plain text or JSON.
 */
#include "app/SoakProbe.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/PlaySession.h"
#include "core/GameObject.h"
#include "core/Ref.h"
#include "core/World.h"
#include "core/physics/IPhysics.h"
#include "core/physics/Rigidbody.h"

namespace bv {

namespace {

// The series whose growth fails a soak. The slack keeps a handful of extra
// things (a few more cars on a busy stretch) from failing a short run.
struct Metric {
  const char* name;  // in messages
  double (*get)(const SoakSample&);
  // In the unit that get returns, so the 8 of the memory row means 8 MiB although the sample holds
  // KiB.
  double slack;
};

// The order matters: judgeSoak() reports the first row that breaks its limit as the problem, and
// lists the peaks in this order.
const Metric kMetrics[] = {
    {"objects", [](const SoakSample& s) { return static_cast<double>(s.objects); }, 32},
    {"live handles", [](const SoakSample& s) { return static_cast<double>(s.liveRefs); }, 128},
    {"physics bodies", [](const SoakSample& s) { return static_cast<double>(s.bodies); }, 8},
    {"colliders", [](const SoakSample& s) { return static_cast<double>(s.colliders); }, 16},
    {"routines", [](const SoakSample& s) { return static_cast<double>(s.routines); }, 8},
    {"delayed destroys", [](const SoakSample& s) { return static_cast<double>(s.delayedDestroys); }, 32},
    {"resident memory (MiB)", [](const SoakSample& s) { return static_cast<double>(s.residentKb) / 1024.0; }, 8},
};

// judgeSoak() spells this factor out as 1.5 in its message, so a change here has to be made there
// too.
constexpr double kGrowthFactor = 1.5;
// Peaks over a handful of samples are noise (a count such as the delayed
// destroys swings from a few to a hundred within a minute).
constexpr size_t kMinSamplesForGrowth = 15;
// Affects only the wording of the plain verdict line; a ratio above it does not fail the soak.
// That line also spells out 1.1 as text.
constexpr double kFlatTarget = 1.1;

// A number as a person writes it: whole numbers plain, others to one decimal.
std::string num(double v) {
  if (std::isnan(v)) return "n/a";
  std::ostringstream s;
  // Rounding comes first so that the whole-number test sees the value to be printed: 2.04 becomes
  // 2.0 and prints as 2, while 12.34 prints as 12.3.
  const double r = std::round(v * 10.0) / 10.0;
  if (r == std::round(r)) s << static_cast<long long>(std::llround(r));
  else s << std::fixed << std::setprecision(1) << r;
  return s.str();
}

std::string ratio(double v) {
  if (std::isnan(v)) return "n/a";
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << v;
  return s.str();
}

std::string vec(const char* what, float x, float y, float z) {
  std::ostringstream s;
  s << what << " (" << x << ", " << y << ", " << z << ")";
  return s.str();
}

std::string quat(const char* what, const Quat& q) {
  std::ostringstream s;
  s << what << " (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
  return s.str();
}

std::string badPose(const GameObject* o, const std::string& what) {
  return "the pose of " + objectPath(o) + " is not a number: " + what;
}

}  // namespace

std::string soakSampleLine(const SoakSample& s, bool json) {
  if (json) {
    nlohmann::ordered_json j;
    // Milliseconds are enough here, and tenths of a microsecond for the frame costs below.
    // ordered_json keeps the keys in the order they are assigned.
    j["game_seconds"] = std::round(s.gameSeconds * 1000.0) / 1000.0;
    j["runs"] = s.runs;
    j["objects"] = s.objects;
    j["live_refs"] = s.liveRefs;
    j["bodies"] = s.bodies;
    j["colliders"] = s.colliders;
    j["routines"] = s.routines;
    j["delayed_destroys"] = s.delayedDestroys;
    j["frame_us_median"] = std::round(s.frameMedianUs * 10.0) / 10.0;
    j["frame_us_max"] = std::round(s.frameMaxUs * 10.0) / 10.0;
    j["resident_kb"] = s.residentKb;
    return j.dump();
  }
  std::ostringstream l;
  l << "t " << num(s.gameSeconds) << " s, run " << s.runs << ": objects " << s.objects << ", handles " << s.liveRefs
    << ", bodies " << s.bodies << ", colliders " << s.colliders << ", routines " << s.routines << ", delayed "
    << s.delayedDestroys << ", frame " << num(s.frameMedianUs) << " us (max " << num(s.frameMaxUs)
    << "), resident " << num(static_cast<double>(s.residentKb) / 1024.0) << " MiB";
  return l.str();
}

Growth judgeGrowth(const std::vector<double>& series, double slack) {
  Growth g;
  // Integer division leaves the remainder in the middle, which is not looked at: 17 samples
  // compare the first 5 with the last 5 and pass over 7.
  const size_t third = series.size() / 3;
  if (third == 0) return g;
  g.judged = true;
  g.firstMax = *std::max_element(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(third));
  g.lastMax = *std::max_element(series.end() - static_cast<std::ptrdiff_t>(third), series.end());
  // With a first peak of 430 and a slack of 32 the limit is 677, and a last peak of exactly 677
  // still counts as bounded.
  g.limit = kGrowthFactor * g.firstMax + slack;
  g.bounded = !(g.lastMax > g.limit);
  return g;
}

double lastOverFirst(const std::vector<SoakSample>& samples, double (*value)(const SoakSample&), double window) {
  if (samples.empty()) return std::nan("");
  const double end = samples.back().gameSeconds;
  double firstSum = 0, lastSum = 0;
  int firstN = 0, lastN = 0;
  for (const SoakSample& s : samples) {
    if (s.gameSeconds <= window) {
      firstSum += value(s);
      ++firstN;
    }
    // With the last sample at 300 s and a window of 60, samples up to 60 s and those after 240 s
    // count. In a short run one sample can fall in both windows. The final sample passes this test
    // for any positive window, so lastN is not zero in the division below.
    if (s.gameSeconds > end - window) {
      lastSum += value(s);
      ++lastN;
    }
  }
  // Samples further apart than the window: the first and last stand in.
  if (firstN == 0) {
    firstSum = value(samples.front());
    firstN = 1;
  }
  const double firstMean = firstSum / firstN, lastMean = lastSum / lastN;
  // Written as a negation so that a NaN mean ends here as well as a zero one.
  if (!(firstMean > 0)) return std::nan("");
  return lastMean / firstMean;
}

SoakVerdict judgeSoak(const std::vector<SoakSample>& samples) {
  SoakVerdict v;
  std::string growth;
  for (const Metric& m : kMetrics) {
    // The sample count is the same for every row, so a short run skips them all and growth stays
    // empty, which selects the "not judged" text below.
    if (samples.size() < kMinSamplesForGrowth) continue;
    std::vector<double> series;
    series.reserve(samples.size());
    for (const SoakSample& s : samples) series.push_back(m.get(s));
    const Growth g = judgeGrowth(series, m.slack);
    if (!g.judged) continue;
    growth += (growth.empty() ? "" : ", ") + std::string(m.name) + " " + num(g.firstMax) + " -> " + num(g.lastMax);
    // Testing v.ok keeps the first failure as the problem; later rows still add their peaks to
    // growth.
    if (!g.bounded && v.ok) {
      v.ok = false;
      v.problem = std::string(m.name) + " kept growing: " + num(g.lastMax) +
                  " at most in the last third of the run against " + num(g.firstMax) +
                  " in the first (bounded means at most 1.5 x " + num(g.firstMax) + " + " + num(m.slack) + " = " +
                  num(g.limit) + ")";
    }
  }
  v.growth = growth.empty() ? "not judged (" + std::to_string(samples.size()) + " samples, at least " +
                                  std::to_string(kMinSamplesForGrowth) + " are needed)"
                            : growth;
  // The ratios are worked out for short runs too, where growth is not judged.
  v.frameRatio = lastOverFirst(samples, [](const SoakSample& s) { return s.frameMedianUs; });
  v.objectRatio = lastOverFirst(samples, [](const SoakSample& s) { return static_cast<double>(s.objects); });
  v.memoryRatio = lastOverFirst(samples, [](const SoakSample& s) { return static_cast<double>(s.residentKb); });
  return v;
}

std::string soakVerdictLine(const SoakVerdict& v, double gameSeconds, int runs, size_t samples, bool json) {
  if (json) {
    nlohmann::ordered_json j;
    j["verdict"] = v.ok ? "pass" : "fail";
    if (!v.ok) j["problem"] = v.problem;
    j["game_seconds"] = std::round(gameSeconds * 1000.0) / 1000.0;
    j["runs"] = runs;
    j["samples"] = samples;
    j["peaks"] = v.growth;
    // A list of name and value pairs becomes a JSON object. A NaN ratio is dumped as null, since
    // JSON has no NaN.
    j["last_over_first_minute"] = {{"frame_cost", v.frameRatio}, {"objects", v.objectRatio}, {"memory", v.memoryRatio}};
    return j.dump();
  }
  std::string flat;
  const std::pair<const char*, double> ratios[] = {
      {"frame cost", v.frameRatio}, {"objects", v.objectRatio}, {"memory", v.memoryRatio}};
  for (const auto& [name, r] : ratios)
    if (!(r <= kFlatTarget)) flat += (flat.empty() ? "" : ", ") + std::string(name);
  std::ostringstream l;
  l << (v.ok ? "soak passed: " : "soak FAILED: " + v.problem + "; ") << num(gameSeconds) << " game seconds, " << runs
    << (runs == 1 ? " run, " : " runs, ") << samples << " samples; peaks, first third -> last third: " << v.growth
    << "; last minute / first minute: frame cost " << ratio(v.frameRatio) << ", objects " << ratio(v.objectRatio)
    << ", memory " << ratio(v.memoryRatio) << (flat.empty() ? " (all within 1.1)" : " (above 1.1: " + flat + ")");
  return l.str();
}

size_t residentKilobytes() {
  std::ifstream f("/proc/self/statm");
  size_t sizePages = 0, residentPages = 0;
  if (!(f >> sizePages >> residentPages)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  // The first two fields of statm are the total and resident sizes in pages: 2560 resident pages
  // of 4096 bytes give 10240 KiB.
  return page > 0 ? residentPages * static_cast<size_t>(page) / 1024 : 0;
}

// Returns at the first bad value, so the message names one object and one value even when several
// are bad. For each object the local values are tested before the world and body poses.
std::string SoakProbe::findBadPose(bool deep) const {
  for (const auto& owned : world_.objects()) {
    const GameObject* o = owned.get();
    if (o->isDestroyed()) continue;
    const Transform& t = o->transform();
    const Vec3 p = t.localPosition(), sc = t.localScale();
    if (!p.isFinite()) return badPose(o, vec("local position", p.x, p.y, p.z));
    if (!t.localRotation().isFinite()) return badPose(o, quat("local rotation", t.localRotation()));
    if (!sc.isFinite()) return badPose(o, vec("local scale", sc.x, sc.y, sc.z));
    if (!deep) continue;
    const Vec3 wp = t.position();
    if (!wp.isFinite()) return badPose(o, vec("position", wp.x, wp.y, wp.z));
    if (!t.rotation().isFinite()) return badPose(o, quat("rotation", t.rotation()));
    for (const Rigidbody* rb : o->getComponents<Rigidbody>()) {
      // A component whose body id is 0 is passed over before its body pose is read.
      if (rb->bodyId() == 0) continue;
      const Vec3 bp = rb->position();
      if (!bp.isFinite()) return badPose(o, vec("body position", bp.x, bp.y, bp.z));
      if (!rb->rotation().isFinite()) return badPose(o, quat("body rotation", rb->rotation()));
    }
  }
  return {};
}

SoakSample SoakProbe::take(double gameSeconds, int runs) {
  SoakSample s;
  s.gameSeconds = gameSeconds;
  s.runs = runs;
  s.objects = world_.objectCount();
  s.liveRefs = ObjectTable::liveCount();
  // Without a physics service both counts keep their default of 0.
  if (const IPhysics* p = world_.services().physics) {
    s.bodies = p->bodyCount();
    s.colliders = p->colliderCount();
  }
  s.routines = world_.routineCount();
  s.delayedDestroys = world_.delayedDestroyCount();
  if (!costs_.empty()) {
    // nth_element settles only the middle element, which is cheaper than a full sort. For an even
    // count that is the upper of the two middle values: 1, 3, 5, 9 gives 5. It reorders costs_,
    // which does not matter because the maximum ignores order and the list is emptied afterwards.
    auto mid = costs_.begin() + static_cast<std::ptrdiff_t>(costs_.size() / 2);
    std::nth_element(costs_.begin(), mid, costs_.end());
    s.frameMedianUs = *mid;
    s.frameMaxUs = *std::max_element(costs_.begin(), costs_.end());
  }
  // The next interval starts empty; if no frame is added before the next call, that sample reports
  // 0 for both frame costs.
  costs_.clear();
  s.residentKb = residentKilobytes();
  return s;
}

}  // namespace bv
