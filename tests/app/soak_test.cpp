// The soak: its growth verdict on known series, short real soaks of the
// game (clean, with a planted leak, with a planted NaN), the supervising
// process (a crash, a stall, output and exit codes passed on) and its
// command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/PlaySession.h"
#include "app/SoakCommand.h"
#include "app/SoakProbe.h"
#include "app/support/CommandRun.h"
#include "common/ScratchDir.h"
#include "core/GameObject.h"
#include "core/World.h"
#include "stage/StageManager.h"
#include "vehicle/vehicleController.h"

namespace bv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Tests a long unattended run of the game from the inside out: the growth verdict on hand-made
// series, real runs through runSoak, superviseSoak around such a run, and finally the command
// words. A run turns frames into SoakSample records, the samples into a verdict, and the verdict
// into the last printed line and the exit code. Faults are planted through the afterFrame hook,
// which gets the world and the frame number. Sixty frames make one game second, so frame 300 is
// game second 5, and the expected sample counts follow from that.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ---- the growth verdict --------------------------------------------------

TEST(SoakVerdict, BoundedMeansTheLastThirdPeaksBelowOneAndAHalfTimesTheFirstPlusSlack) {
  struct Case {
    const char* name;
    std::vector<double> series;
    double slack;
    // `judged` is false when the series is too short to split into thirds that mean anything.
    // `bounded` then stays true, so a short run does not fail for growth.
    bool judged, bounded;
  };
  // The limit is 1.5 times the first third's peak plus the slack. With a peak of 100 and a slack
  // of 32 it is 182, so 182 passes and 183 fails. From a peak of 0 the slack alone counts: 8
  // passes, 9 does not. Steady growth has 300 * 1.5 + 32 = 482 against a last peak of 900. The
  // middle third is not looked at, so the spike of 3000 there is accepted, and a spike at the
  // start only raises the limit.
  const std::vector<Case> cases = {
      {"flat", {400, 410, 405, 400, 395, 410, 400, 402, 408}, 32, true, true},
      {"noisy but flat", {400, 600, 380, 550, 420, 590, 410, 580, 400}, 32, true, true},
      {"steady growth", {100, 200, 300, 400, 500, 600, 700, 800, 900}, 32, true, false},
      {"a spike at start-up, then flat", {2000, 400, 400, 400, 400, 400, 400, 400, 400}, 32, true, true},
      {"a spike in the middle", {400, 400, 400, 3000, 400, 400, 400, 400, 400}, 32, true, true},
      {"flat, then a step up at the end", {400, 400, 400, 400, 400, 400, 400, 400, 900}, 32, true, false},
      {"exactly at the limit", {100, 100, 100, 120, 120, 182}, 32, true, true},
      {"just above the limit", {100, 100, 100, 120, 120, 183}, 32, true, false},
      {"from nothing, within the slack", {0, 0, 0, 3, 5, 8}, 8, true, true},
      {"from nothing, beyond the slack", {0, 0, 0, 3, 5, 9}, 8, true, false},
      {"too short to judge", {1, 1000}, 0, false, true},
      {"empty", {}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Growth g = judgeGrowth(c.series, c.slack);
    EXPECT_EQ(g.judged, c.judged);
    EXPECT_EQ(g.bounded, c.bounded) << "first third peak " << g.firstMax << ", last third peak " << g.lastMax
                                    << ", limit " << g.limit;
  }
}

SoakSample sampleAt(double t, size_t objects, int bodies, size_t residentKb, double frameUs) {
  SoakSample s;
  s.gameSeconds = t;
  s.objects = objects;
  s.bodies = bodies;
  s.residentKb = residentKb;
  s.frameMedianUs = frameUs;
  return s;
}

TEST(SoakVerdict, NamesTheFirstSeriesThatGrowsAndReportsLastMinuteOverFirst) {
  // Ten minutes sampled every 10 s: objects flat at 400, frame cost 100 us in
  // the first minute and 110 in the last, bodies climbing by one a sample.
  std::vector<SoakSample> samples;
  // Bodies run from 21 to 80. The first third is samples 1 to 20 with a peak of 40, the last is 41
  // to 60 with a peak of 80. The limit is 60 plus the slack, so this series fails as long as the
  // slack for bodies stays below 20.
  for (int i = 1; i <= 60; ++i) {
    const double t = 10.0 * i;
    // Six samples fall in the first minute (t 10 to 60) and six in the last (t 550 to 600), which
    // gives the ratio 110 / 100 = 1.1 expected below.
    const double frame = t <= 60 ? 100 : (t > 540 ? 110 : 105);
    samples.push_back(sampleAt(t, 400, 20 + i, 50 * 1024, frame));
  }
  const SoakVerdict v = judgeSoak(samples);
  EXPECT_FALSE(v.ok);
  EXPECT_THAT(v.problem, StartsWith("physics bodies kept growing"));
  EXPECT_THAT(v.problem, HasSubstr("80"));  // the last third's peak
  EXPECT_THAT(v.problem, HasSubstr("40"));  // the first third's peak
  EXPECT_NEAR(v.frameRatio, 1.1, 1e-9);
  EXPECT_NEAR(v.objectRatio, 1.0, 1e-9);
  EXPECT_NEAR(v.memoryRatio, 1.0, 1e-9);

  // The arguments after the verdict are game seconds, runs and sample count, and the last one
  // chooses JSON over text. Both forms are made from the same verdict and must agree.
  const std::string text = soakVerdictLine(v, 600, 3, samples.size(), false);
  EXPECT_THAT(text, StartsWith("soak FAILED: physics bodies kept growing"));
  EXPECT_THAT(text, HasSubstr("frame cost 1.10"));
  const auto json = nlohmann::json::parse(soakVerdictLine(v, 600, 3, samples.size(), true));
  EXPECT_EQ(json["verdict"], "fail");
  EXPECT_EQ(json["runs"], 3);
  EXPECT_NEAR(json["last_over_first_minute"]["frame_cost"].get<double>(), 1.1, 1e-9);

  // The same run with flat bodies passes.
  for (auto& s : samples) s.bodies = 40;
  EXPECT_TRUE(judgeSoak(samples).ok) << judgeSoak(samples).problem;

  // Peaks over a few samples are noise: growth over six is not judged, and says so.
  std::vector<SoakSample> few;
  // Objects go from 400 to 2400, which would be far over the limit if judged. judgeGrowth does
  // judge six values (see "exactly at the limit" above), so the larger minimum is judgeSoak's own.
  for (int i = 1; i <= 6; ++i) few.push_back(sampleAt(100.0 * i, 400 * static_cast<size_t>(i), 40, 1000, 100));
  const SoakVerdict fewVerdict = judgeSoak(few);
  EXPECT_TRUE(fewVerdict.ok);
  EXPECT_THAT(fewVerdict.growth, HasSubstr("not judged (6 samples"));
}

TEST(SoakVerdict, RatiosWithSamplesSparserThanAMinuteOrAZeroStartAreStillDefined) {
  // One sample every 5 minutes: the first and the last stand in for their minutes.
  const std::vector<SoakSample> sparse = {sampleAt(300, 400, 40, 1000, 100), sampleAt(600, 400, 40, 1000, 100),
                                          sampleAt(900, 500, 40, 1000, 150)};
  // The ratios come from single samples: 150 / 100 for the frame cost and 500 / 400 for the
  // objects.
  const SoakVerdict v = judgeSoak(sparse);
  EXPECT_NEAR(v.frameRatio, 1.5, 1e-9);
  EXPECT_NEAR(v.objectRatio, 1.25, 1e-9);
  // A first minute of zero cannot be divided by: no ratio rather than infinity.
  const std::vector<SoakSample> zero = {sampleAt(10, 0, 0, 0, 0), sampleAt(120, 0, 0, 0, 0)};
  EXPECT_TRUE(std::isnan(lastOverFirst(zero, [](const SoakSample& s) { return s.frameMedianUs; })));
  // With no samples there is no first minute at all, and the answer is the same NaN as for a first
  // minute of zero.
  EXPECT_TRUE(std::isnan(lastOverFirst({}, [](const SoakSample& s) { return s.frameMedianUs; })));
}

// ---- real soaks of the game ----------------------------------------------

struct Soaked {
  test::ScratchDir dir{"soak"};
  std::ostringstream out, err;
  SoakReport report;
  // Holds -1 until runSoak returns, so it cannot be mistaken for one of its codes.
  int rc = -1;

  // Plays the whole soak inside the constructor: a finished Soaked is a result to inspect, and
  // whatever the hook captures by reference need only live until the constructor returns.
  explicit Soaked(double gameSeconds, double sampleSeconds, std::function<void(World&, uint64_t)> hook = nullptr) {
    SoakOptions o;
    o.gameSeconds = gameSeconds;
    o.sampleSeconds = sampleSeconds;
    o.dataDir = dir.file("data");
    o.seed = 5;
    o.afterFrame = std::move(hook);
    rc = runSoak(o, out, err, &report);
  }
};

TEST(Soak, ThreeGameMinutesOfEndlessPlaySampleEveryTenSecondsAndPass) {
  Soaked s(180, 10);
  ASSERT_EQ(s.rc, 0) << s.err.str() << s.out.str();
  const SoakReport& r = s.report;
  EXPECT_TRUE(r.verdict.ok) << r.verdict.problem;
  EXPECT_NEAR(r.gameSeconds, 180, 1e-3);
  // 180 game seconds at one sample every 10. The printed output has one line more, the verdict.
  ASSERT_EQ(r.samples.size(), 18u);
  for (size_t i = 0; i < r.samples.size(); ++i) {
    const SoakSample& x = r.samples[i];
    // Puts the whole sample into the failure text, so one bad field is seen together with the
    // others.
    SCOPED_TRACE(soakSampleLine(x, false));
    EXPECT_NEAR(x.gameSeconds, 10.0 * static_cast<double>(i + 1), 1e-3);
    EXPECT_GT(x.objects, 100u) << "the road is streamed in";
    EXPECT_GE(x.liveRefs, x.objects) << "every object holds a handle";
    EXPECT_GT(x.bodies, 0) << "the car and the traffic have bodies";
    EXPECT_GE(x.colliders, x.bodies);
    // Frame times depend on the machine, so only their sign and their order are checked.
    EXPECT_GT(x.frameMedianUs, 0);
    EXPECT_GE(x.frameMaxUs, x.frameMedianUs);
    EXPECT_GT(x.residentKb, 1024u);
    EXPECT_GE(x.runs, 1);
  }
  const std::vector<std::string> printed = lines(s.out.str());
  ASSERT_EQ(printed.size(), 19u) << s.out.str();
  EXPECT_THAT(printed.front(), StartsWith("t 10 s, run 1: objects "));
  EXPECT_THAT(printed.back(), StartsWith("soak passed: 180 game seconds"));
  EXPECT_THAT(printed.back(), HasSubstr("last minute / first minute: frame cost "));
  EXPECT_EQ(s.err.str(), "");
  EXPECT_TRUE(std::filesystem::exists(s.dir.file("data/settings.db"))) << "the soak plays on a real store";
}

TEST(Soak, APlantedLeakOfObjectsFailsAndIsNamed) {
  // One object a frame that nobody destroys.
  Soaked s(90, 5, [](World& w, uint64_t) { w.createObject("Leak"); });
  // The hook adds 60 objects a game second: about 1800 by the end of the first third and 5400 by
  // the end of the run. Starting from N objects, 5400 + N has to exceed 1.5 * (1800 + N) plus the
  // slack, which holds while N is well below 5400.
  EXPECT_EQ(s.rc, 1);
  EXPECT_FALSE(s.report.verdict.ok);
  EXPECT_THAT(s.report.verdict.problem, StartsWith("objects kept growing"));
  EXPECT_THAT(s.err.str(), HasSubstr("brisvane: soak: objects kept growing"));
  EXPECT_THAT(lines(s.out.str()).back(), StartsWith("soak FAILED: objects kept growing"));
  EXPECT_EQ(s.report.samples.size(), 18u) << "growth is judged at the end of the whole run";
}

TEST(Soak, APoseThatIsNotANumberStopsTheSoakAndNamesTheObject) {
  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas in the table cannot capture anything and have to
    // reach their object through the car.
    void (*plant)(GameObject& car);
    const char* what;
    std::string (*who)(GameObject& car);
  };
  const std::vector<Case> cases = {
      {"the car's position",
       [](GameObject& car) { car.transform().setLocalPosition({std::numeric_limits<float>::quiet_NaN(), 0, 0}); },
       "local position",
       [](GameObject& car) { return objectPath(&car); }},
      {"a child's scale",
       [](GameObject& car) {
         // Infinity is reported with the same "is not a number" text as NaN, so the pose check has
         // to look for finite values and not just for NaN.
         car.transform().child(0)->setLocalScale({1, std::numeric_limits<float>::infinity(), 1});
       },
       "local scale", [](GameObject& car) { return objectPath(car.transform().child(0)->gameObject()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    // Frame 720 is game second 12. The sample at 10 has been taken and the one at 20 has not,
    // hence the single sample expected at the end.
    const uint64_t plantAt = 60 * 12;  // mid-run, between two samples
    Soaked s(30, 10, [&](World&, uint64_t frame) {
      if (frame != plantAt) return;
      // Looked up inside the hook, because the run sets up the stage and the car itself after the
      // Soaked constructor has begun.
      StageManager* sm = StageManager::stageManager.get();
      vehicleController* car = sm ? sm->car() : nullptr;
      ASSERT_TRUE(car);
      ASSERT_GT(car->transform().childCount(), 0);
      expected = c.who(*car->gameObject());
      c.plant(*car->gameObject());
    });
    EXPECT_EQ(s.rc, 1) << s.out.str();
    // A failed ASSERT in the hook leaves the hook and not the test. An empty name here means that
    // nothing was planted, so the checks below would have no subject.
    ASSERT_FALSE(expected.empty());
    EXPECT_THAT(s.report.verdict.problem, StartsWith("the pose of " + expected + " is not a number: " + c.what));
    EXPECT_THAT(s.report.verdict.problem, HasSubstr("game second 12.0"));
    EXPECT_NEAR(s.report.gameSeconds, 12.0, 1e-3) << "the soak stops at the first problem";
    EXPECT_EQ(s.report.samples.size(), 1u);
  }
}

// ---- the supervising process ---------------------------------------------

TEST(SoakSupervisor, PassesOutputAndTheExitCodeOn) {
  // 3 is neither the pass nor the fail code of a soak, which shows that the supervisor hands the
  // number on without interpreting it.
  for (int code : {0, 1, 3}) {
    std::ostringstream out, err;
    const int rc = superviseSoak(
        [code](std::ostream& o, std::ostream& e, SoakProgress& p) {
          p.frames = 10;
          o << "sample one\nsample two\n";
          e << "a warning\n";
          return code;
        },
        30, false, out, err);
    EXPECT_EQ(rc, code);
    EXPECT_EQ(out.str(), "sample one\nsample two\n");
    EXPECT_EQ(err.str(), "a warning\n");
  }
}

// Twenty game seconds with a sample each second, so the number of samples printed tells how far a
// run came before its hook stopped it.
SoakOptions quickSoak(const test::ScratchDir& dir, std::function<void(World&, uint64_t)> hook) {
  SoakOptions o;
  o.gameSeconds = 20;
  o.sampleSeconds = 1;
  o.dataDir = dir.file("data");
  o.afterFrame = std::move(hook);
  return o;
}

TEST(SoakSupervisor, AGameThatCrashesIsReportedWithWhereItWas) {
  test::ScratchDir dir("soak");
  const SoakOptions o = quickSoak(dir, [](World&, uint64_t frame) {
    // Frame 300 ends game second 5, but the hook runs before that second's sample is printed, so
    // four samples come out. abort() raises SIGABRT, the signal 6 in the verdict.
    if (frame == 300) std::abort();
  });
  std::ostringstream out, err;
  // The game runs in a process of its own, or the abort would take the test down with it. A report
  // filled in there would not reach this process, so none is passed. What comes back is the text,
  // the exit code and the progress.
  const int rc = superviseSoak(
      [&o](std::ostream& co, std::ostream& ce, SoakProgress& p) { return runSoak(o, co, ce, nullptr, &p); }, 30,
      false, out, err);
  EXPECT_EQ(rc, 1);
  const std::vector<std::string> printed = lines(out.str());
  ASSERT_EQ(printed.size(), 5u) << out.str();  // four samples, then the verdict
  EXPECT_THAT(printed[3], StartsWith("t 4 s, run 1:"));
  EXPECT_THAT(printed[4], StartsWith("soak FAILED: the game crashed (signal 6, "));
  EXPECT_THAT(printed[4], HasSubstr("after frame 300 (game second 5.0, run 1)"));
  const std::string message = err.str();
  // The crash is told in one line on the error stream, in addition to the verdict on the output
  // stream.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_THAT(message, StartsWith("brisvane: soak: the game crashed"));
}

TEST(SoakSupervisor, AGameThatStopsAdvancingIsKilledAndReported) {
  test::ScratchDir dir("soak");
  const SoakOptions o = quickSoak(dir, [](World&, uint64_t frame) {
    // pause() returns after a handled signal, hence the loop. The process stays alive without
    // advancing, so the stall has to be noticed from the frame count, as there is no exit to wait
    // for.
    if (frame == 120)
      for (;;) ::pause();
  });
  std::ostringstream out, err;
  // The stall limit is 2 instead of 30 to keep the wait short, and `true` asks for JSON. Frame 120
  // is game second 2, whose sample is not yet printed, which leaves one sample and the verdict.
  const int rc = superviseSoak(
      [&o](std::ostream& co, std::ostream& ce, SoakProgress& p) { return runSoak(o, co, ce, nullptr, &p); }, 2,
      true, out, err);
  EXPECT_EQ(rc, 1);
  const std::vector<std::string> printed = lines(out.str());
  ASSERT_EQ(printed.size(), 2u) << out.str();  // one JSON sample, then the verdict
  const auto verdict = nlohmann::json::parse(printed[1]);
  EXPECT_EQ(verdict["verdict"], "fail");
  EXPECT_THAT(verdict["problem"].get<std::string>(), StartsWith("the game stopped advancing"));
  EXPECT_THAT(verdict["problem"].get<std::string>(), HasSubstr("after frame 120 (game second 2.0, run 1)"));
  EXPECT_THAT(err.str(), StartsWith("brisvane: soak: the game stopped advancing"));
}

// ---- the command line ----------------------------------------------------

test::CommandOutcome brisvane(std::vector<std::string> args) {
  // Only the soak command is registered, so these tests do not depend on the program's other
  // commands.
  return test::runCommand(std::move(args), registerSoakCommand);
}

TEST(SoakCommand, BadArgumentsGiveOneLineAndCodeTwo) {
  test::ScratchDir d("soak");
  // "nan" needs its own case because a NaN compares false with everything, so a test such as "not
  // above zero" and one such as "zero or below" treat it differently. 0.01 hours are 36 seconds,
  // which makes 37 the first whole interval that is too long.
  const std::vector<std::vector<std::string>> cases = {
      {"soak", "--hours", "0"},
      {"soak", "--hours", "-1"},
      {"soak", "--hours", "nan"},
      {"soak", "--hours", "5000"},
      {"soak", "--hours", "0.01", "--sample-seconds", "0"},
      {"soak", "--hours", "0.01", "--sample-seconds", "37"},  // longer than the 36 s soak
      {"soak", "--seed", "-4"},
      {"soak", "--hours", "0.01", "--data", ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c) joined += a + " ";
    SCOPED_TRACE(joined);
    const test::CommandOutcome o = brisvane(c);
    EXPECT_EQ(o.code, 2);
    // At most one newline and not exactly one, so a message without a line end passes too.
    EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(d.path())) << "nothing is played on bad arguments";
}

TEST(SoakCommand, AShortSoakInJsonPlaysInTheGivenDataDirectory) {
  test::ScratchDir d("soak");
  const test::CommandOutcome o = brisvane({"soak", "--hours", "0.01", "--sample-seconds", "6", "--json", "--data", d.file("data")});
  ASSERT_EQ(o.code, 0) << o.err << o.out;
  const std::vector<std::string> printed = lines(o.out);
  ASSERT_EQ(printed.size(), 7u) << o.out;
  // Stops one short of the end, since the last line is the verdict and has other fields.
  for (size_t i = 0; i + 1 < printed.size(); ++i) {
    const auto j = nlohmann::json::parse(printed[i]);
    EXPECT_NEAR(j["game_seconds"].get<double>(), 6.0 * static_cast<double>(i + 1), 1e-3);
    EXPECT_GT(j["bodies"].get<int>(), 0);
  }
  const auto verdict = nlohmann::json::parse(printed.back());
  EXPECT_EQ(verdict["verdict"], "pass");
  // 36 seconds at one sample every 6. That is too few to judge growth, so the run passes and the
  // text for the peaks says that they were not judged.
  EXPECT_EQ(verdict["samples"], 6);
  EXPECT_THAT(verdict["peaks"].get<std::string>(), HasSubstr("not judged"));
  EXPECT_TRUE(std::filesystem::exists(d.file("data/settings.db")));
}

}  // namespace
}  // namespace bv
