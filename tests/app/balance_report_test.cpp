// `brisvane balance`: run lines to per-level rows, the three files, the
// difficulty inputs against the running game, the autopilot's shopping, and
// small real balances through child processes.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/BalanceCommand.h"
#include "app/BalanceReport.h"
#include "app/CommandLine.h"
#include "app/GameHost.h"
#include "app/support/CommandRun.h"
#include "common/ScratchDir.h"
#include "core/GameObject.h"
#include "economy/LevelUpManager.h"
#include "economy/Shop.h"
#include "scene/SceneData.h"
#include "stage/Course.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Builds one run line as JSON text for the tests to feed to the parser. The last three parameters
// default to 0 and run continues, hits, near, while the JSON puts near_passes before hits; a call
// ending in 1, 9, 4 therefore means 1 continue, 9 hits and 4 near passes. The seed is no part of
// the line.
std::string runLine(int level, const std::string& result, int score, int goldBefore, int goldAfter, double seconds,
                    int continues = 0, int hits = 0, int near = 0) {
  nlohmann::ordered_json j;
  j["run"] = 1;
  j["level"] = level;
  j["mode"] = "level";
  j["result"] = result;
  j["score"] = score;
  j["distance_score"] = 0;
  j["gold_before"] = goldBefore;
  j["gold_after"] = goldAfter;
  j["best_score"] = 0;
  j["new_best"] = false;
  j["continues"] = continues;
  j["near_passes"] = near;
  j["pickups"] = 0;
  j["hits"] = hits;
  j["frames"] = 60;
  j["game_seconds"] = seconds;
  return j.dump();
}

// Reads a line that is expected to be good, with the seed handed in beside it. The check is an
// EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a function
// that returns a record.
RunRecord parsed(const std::string& line, int seed = 1) {
  RunRecord r;
  std::string error;
  EXPECT_TRUE(parseRunLine(line, seed, r, error)) << error << ": " << line;
  return r;
}

// Reads a whole file byte for byte. A file that cannot be opened gives an empty string, so the
// caller's next check is what fails.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A final newline adds no extra entry: "a\nb\n" gives two lines. Blank lines in between do count,
// which matters to the tests that compare line counts.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Splits one CSV line with a single flag for being inside quotes. Commas inside quotes are text,
// and a doubled quote there stands for one quote: "a, ""b""" comes back as the single field a,
// "b". Line breaks inside quotes are not handled, since the text is cut into lines beforehand.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one, or the first of the pair would
      // end the field. The extra step skips the second of the pair.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cur += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last field has no comma after it, so it is added here. That also keeps an empty field
  // after a trailing comma, and makes an empty line one empty field.
  out.push_back(cur);
  return out;
}

// Every element closed in order, attributes quoted, no stray '&' or '<'.
// Returns an empty string when well formed, else what is wrong.
std::string xmlProblem(const std::string& s) {
  // Names of the elements opened and not yet closed, innermost last. A closing tag must match the
  // back of this list.
  std::vector<std::string> open;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '&') {
      // The search sees at most eight characters from the '&', enough for the named entities and
      // for numeric ones of up to five digits. After a match just the '&' is stepped over; the
      // rest of the entity then passes as plain text.
      static const std::regex entity("^&(amp|lt|gt|quot|apos|#[0-9]+);");
      if (!std::regex_search(s.substr(i, 8), entity)) return "a bare & at " + std::to_string(i);
      ++i;
      continue;
    }
    if (s[i] != '<') {
      ++i;
      continue;
    }
    const size_t end = s.find('>', i);
    if (end == std::string::npos) return "an unclosed tag at " + std::to_string(i);
    std::string tag = s.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag.empty()) return "an empty tag";
    // Declarations such as <?xml ...?> and <!...> open no element, so they are skipped up to their
    // '>'.
    if (tag[0] == '?' || tag[0] == '!') continue;
    // Shows a tag that was not ended before the next began: "<a <b>" is cut out as "a <b".
    if (tag.find('<') != std::string::npos) return "a '<' inside a tag: " + tag;
    if (tag[0] == '/') {
      const std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
      open.pop_back();
      continue;
    }
    // The slash is taken off before the name and attributes are looked at, so "g/" is read as the
    // name g and passes the same pattern as an ordinary opening tag. Such an element is not put on
    // the list of open ones.
    const bool selfClosing = tag.back() == '/';
    if (selfClosing) tag.pop_back();
    const std::string name = tag.substr(0, tag.find_first_of(" \n\t"));
    // Attributes: name="value" pairs only.
    static const std::regex attrs(R"(^[A-Za-z][\w:-]*(\s+[A-Za-z][\w:-]*="[^"<]*")*\s*$)");
    if (!std::regex_match(tag, attrs)) return "bad attributes in <" + tag + ">";
    if (!selfClosing) open.push_back(name);
  }
  // Text that ends with elements still open is reported by the innermost one.
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return {};
}

// The points of every polyline inside the series group with that id.
std::vector<std::string> seriesPolylines(const std::string& svg, const std::string& id) {
  // Cuts out the text from the id to the next "</g>" and collects the points attribute of each
  // polyline in it. The cut relies on the series group holding no nested group, whose closing tag
  // would end it early. An unknown id gives an empty list.
  std::vector<std::string> out;
  const size_t at = svg.find("id=\"" + id + "\"");
  if (at == std::string::npos) return out;
  const size_t end = svg.find("</g>", at);
  static const std::regex poly("<polyline[^>]*points=\"([^\"]*)\"");
  // Kept in a named string because the regex iterator and its matches point into it while the loop
  // runs.
  std::string part = svg.substr(at, end - at);
  for (std::sregex_iterator it(part.begin(), part.end(), poly), e; it != e; ++it) out.push_back((*it)[1]);
  return out;
}

// ---- run lines ----------------------------------------------------------------

TEST(BalanceReportTest, RunLinesAreReadOrRefusedWithOneLine) {
  // A negative score is valid input, and the gold gain is taken from the two balances: 260 - 200 =
  // 60.
  RunRecord r = parsed(runLine(7, "crashed", -120, 200, 260, 41.5, 1, 9, 4), 3);
  EXPECT_EQ(r.seed, 3);
  EXPECT_EQ(r.level, 7);
  EXPECT_EQ(r.result, "crashed");
  EXPECT_EQ(r.score, -120);
  EXPECT_EQ(r.goldAfter - r.goldBefore, 60);
  EXPECT_EQ(r.continues, 1);
  EXPECT_EQ(r.hits, 9);
  EXPECT_EQ(r.nearPasses, 4);
  EXPECT_DOUBLE_EQ(r.gameSeconds, 41.5);

  // A valid line that the two helpers below copy and alter in one key, so a refusal can be put
  // down to that key alone.
  nlohmann::json good = nlohmann::json::parse(runLine(1, "cleared", 1, 2, 3, 4));
  auto without = [&](const char* key) {
    nlohmann::json j = good;
    j.erase(key);
    return j.dump();
  };
  auto with = [&](const char* key, nlohmann::json v) {
    nlohmann::json j = good;
    j[key] = v;
    return j.dump();
  };
  struct Case {
    std::string line, mentions;
  };
  // Covers text that is no object, missing keys, wrong types and values out of range. The score
  // 1000000000000 is a whole number but does not fit in 32 bits, so it must be refused rather than
  // cut down.
  const Case bad[] = {
      {"run 1: level 1 cleared", "not a JSON object"},
      {"[1,2,3]", "not a JSON object"},
      {"", "not a JSON object"},
      {without("level"), "\"level\""},
      {without("gold_after"), "\"gold_after\""},
      {with("level", "seven"), "\"level\""},
      {with("score", 1.5), "\"score\""},
      {with("score", int64_t{1000000000000}), "out of range"},
      {with("result", "won"), "won"},
      {without("result"), "\"result\""},
      {with("game_seconds", -1), "game_seconds"},
      {with("game_seconds", "long"), "game_seconds"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.line);
    RunRecord out;
    // A marker value that the test lines do not contain. If the parser filled the record before
    // finding the error, the level would no longer be 99 at the end.
    out.level = 99;
    std::string error;
    EXPECT_FALSE(parseRunLine(c.line, 1, out, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(out.level, 99) << "a refused line leaves the record alone";
  }
}

// ---- rows -----------------------------------------------------------------------

// Three levels: level 1 with a retry, level 2 with one run, level 3 unreached;
// runs outside the range and failures at level 2.
struct Fixture {
  std::vector<RunRecord> runs;
  std::vector<RunFailure> failures;
  std::vector<int> stopped;
  // Net gold of the four level 1 runs is -50, +300, +300 and +60, and their scores average 250, so
  // the expected figures below can be worked out by hand. Changing a run here means reworking the
  // row, CSV, JSON, SVG and table tests that share this fixture.
  Fixture() {
    // Seed 1 crashes and then clears level 1. Both runs must count, which makes four runs from
    // three seeds.
    runs.push_back(parsed(runLine(1, "crashed", 100, 200, 150, 20, 1, 10, 2), 1));
    runs.push_back(parsed(runLine(1, "cleared", 200, 150, 450, 60, 0, 4, 6), 1));
    runs.push_back(parsed(runLine(1, "cleared", 300, 200, 500, 70, 0, 1, 7), 2));
    runs.push_back(parsed(runLine(1, "timeout", 400, 200, 260, 90, 3, 5, 1), 3));
    runs.push_back(parsed(runLine(2, "cleared", -50, 10, 0, 80.5, 0, 2, 0), 1));
    runs.push_back(parsed(runLine(9, "cleared", 9999, 0, 9999, 1, 0, 0, 0), 1));  // outside 1-3
    // A failure is given as level, seed and message. The first two belong to level 2; the one at
    // level 8 lies outside the range and must not reach a row.
    failures.push_back({2, 2, "printed no run line"});
    failures.push_back({2, 3, "exit code 1"});
    failures.push_back({8, 1, "outside the range"});
    // Levels at which a campaign gave up. Level 2 must show up in its row, while level 5 is
    // outside the range.
    stopped = {2, 5};
  }
};

TEST(BalanceReportTest, RowsAggregateEveryRunOfALevelRetriesIncluded) {
  Fixture f;
  // Both ends of the range are included, and a level without runs still gets its row, so 1 to 3
  // gives three rows.
  const std::vector<LevelRow> rows = summarize(f.runs, f.failures, f.stopped, 1, 3);
  ASSERT_EQ(rows.size(), 3u);

  const LevelRow& one = rows[0];
  EXPECT_EQ(one.level, 1);
  EXPECT_EQ(one.runs, 4);
  EXPECT_EQ(one.cleared, 2);
  EXPECT_EQ(one.crashed, 1);
  EXPECT_EQ(one.timedOut, 1);
  EXPECT_DOUBLE_EQ(one.clearRate, 0.5);
  EXPECT_DOUBLE_EQ(one.crashRate, 0.25);
  EXPECT_DOUBLE_EQ(one.timeoutRate, 0.25);
  // Crashed and timed-out runs count in the means too: (100 + 200 + 300 + 400) / 4 = 250. The
  // squared distances from it add up to 50000, which the sample formula divides by 3.
  EXPECT_DOUBLE_EQ(one.scoreMean, 250);
  // Sample standard deviation of 100, 200, 300, 400.
  EXPECT_NEAR(one.scoreSd, std::sqrt(50000.0 / 3.0), 1e-9);
  EXPECT_DOUBLE_EQ(one.goldMean, (-50 + 300 + 300 + 60) / 4.0);
  // (20 + 60 + 70 + 90) / 4 = 60. In the same way continues give (1 + 0 + 0 + 3) / 4 = 1, hits (10
  // + 4 + 1 + 5) / 4 = 5 and near passes (2 + 6 + 7 + 1) / 4 = 4.
  EXPECT_DOUBLE_EQ(one.secondsMean, 60);
  EXPECT_DOUBLE_EQ(one.continuesMean, 1);
  EXPECT_DOUBLE_EQ(one.hitsMean, 5);
  EXPECT_DOUBLE_EQ(one.nearPassesMean, 4);
  EXPECT_EQ(one.errors, 0);
  EXPECT_EQ(one.stopped, 0);

  const LevelRow& two = rows[1];
  EXPECT_EQ(two.runs, 1);
  EXPECT_DOUBLE_EQ(two.clearRate, 1);
  EXPECT_DOUBLE_EQ(two.scoreMean, -50);
  // With a single run the sample formula would divide by n - 1 = 0, so the spread must be given as
  // 0.
  EXPECT_DOUBLE_EQ(two.scoreSd, 0);
  EXPECT_DOUBLE_EQ(two.goldMean, -10);
  // Failed runs are counted apart from the played ones: the row has one run and two errors, and
  // the errors leave its rates alone.
  EXPECT_EQ(two.errors, 2);
  EXPECT_EQ(two.stopped, 1);

  const LevelRow& three = rows[2];
  EXPECT_EQ(three.level, 3);
  EXPECT_EQ(three.runs, 0);
  // NaN keeps "nothing was played" apart from a real 0, and the writers turn it into a blank, a
  // null, a gap or a dash. It has to be tested with isnan, as NaN equals nothing, itself included.
  for (double v : {three.clearRate, three.crashRate, three.timeoutRate, three.scoreMean, three.scoreSd,
                   three.goldMean, three.secondsMean, three.hitsMean})
    EXPECT_TRUE(std::isnan(v)) << "no runs, no numbers";

  // Big scores: no overflow in the sums, no negative variance from rounding.
  std::vector<RunRecord> big(3, parsed(runLine(1, "cleared", 2147483647, -2147483647 - 1, 2147483647, 1)));
  const LevelRow b = summarize(big, {}, {}, 1, 1)[0];
  EXPECT_DOUBLE_EQ(b.scoreMean, 2147483647.0);
  EXPECT_DOUBLE_EQ(b.scoreSd, 0);
  // The gain runs from the lowest to the highest int, 2147483647 + 2147483648 = 4294967295, which
  // overflows if the two are subtracted as ints.
  EXPECT_DOUBLE_EQ(b.goldMean, 4294967295.0);

  // A first level above the last is an empty range, not an error.
  EXPECT_TRUE(summarize(f.runs, f.failures, f.stopped, 3, 2).empty());
}

// ---- files ----------------------------------------------------------------------

std::vector<DifficultyInputs> fixtureInputs(int first, int last) {
  // Makes inputs that differ from level to level, so a value printed in the wrong row is noticed:
  // level 2 has length 1200 and labels 32 to 202.
  std::vector<DifficultyInputs> v;
  for (int l = first; l <= last; ++l) {
    DifficultyInputs d;
    d.level = l;
    d.levelRatio = 0.05f + 0.01f * l;
    d.levelLength = 1000.0f + 100.0f * l;
    d.segmentMin = 160;
    d.segmentMax = 260;
    d.trafficGapMin = 40;
    d.trafficGapMax = 70;
    d.labelMin = 30 + l;
    d.labelMax = 200 + l;
    // The name at level 3 holds a comma, quotes, '<', '&' and '>', so it tests the quoting in CSV
    // and JSON and the escaping in SVG.
    d.course = l < 3 ? "Suburb" : "Docks, \"east\" <&>";
    d.crossings = 1;
    v.push_back(d);
  }
  return v;
}

TEST(BalanceReportTest, CsvHasAHeaderAndOneLinePerLevelWithBlanksWhereNothingRan) {
  Fixture f;
  const auto rows = summarize(f.runs, f.failures, f.stopped, 1, 3);
  const auto out = lines(toCsv(rows, fixtureInputs(1, 3)));
  ASSERT_EQ(out.size(), 4u);
  const auto head = splitCsv(out[0]);
  // Columns are looked up by their header, so their order may change without touching the checks
  // below.
  auto col = [&](const std::string& name) {
    auto it = std::find(head.begin(), head.end(), name);
    EXPECT_NE(it, head.end()) << name;
    return static_cast<size_t>(it - head.begin());
  };
  // The row with the comma in its course name must also split into as many fields as the header
  // has.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(splitCsv(out[i]).size(), head.size()) << out[i];
  const auto one = splitCsv(out[1]), two = splitCsv(out[2]), three = splitCsv(out[3]);
  EXPECT_EQ(one[col("level")], "1");
  EXPECT_EQ(one[col("runs")], "4");
  EXPECT_DOUBLE_EQ(std::stod(one[col("clear_rate")]), 0.5);
  EXPECT_DOUBLE_EQ(std::stod(one[col("crash_rate")]), 0.25);
  EXPECT_DOUBLE_EQ(std::stod(one[col("timeout_rate")]), 0.25);
  EXPECT_DOUBLE_EQ(std::stod(one[col("score_mean")]), 250);
  // The exact value is about 129.099; the tolerance leaves the writer free to round to one
  // decimal.
  EXPECT_NEAR(std::stod(one[col("score_sd")]), 129.1, 0.05);
  EXPECT_DOUBLE_EQ(std::stod(one[col("gold_mean")]), 152.5);
  EXPECT_DOUBLE_EQ(std::stod(one[col("seconds_mean")]), 60);
  EXPECT_DOUBLE_EQ(std::stod(one[col("continues_mean")]), 1);
  EXPECT_DOUBLE_EQ(std::stod(one[col("hits_mean")]), 5);
  EXPECT_DOUBLE_EQ(std::stod(one[col("near_passes_mean")]), 4);
  EXPECT_EQ(two[col("errors")], "2");
  EXPECT_EQ(two[col("stopped")], "1");
  EXPECT_EQ(three[col("runs")], "0");
  // NaN must come out as an empty cell, while the run count beside it is still a plain 0.
  EXPECT_EQ(three[col("clear_rate")], "");
  EXPECT_EQ(three[col("score_mean")], "");
  // The inputs ride along; a name with a comma and quotes survives.
  EXPECT_DOUBLE_EQ(std::stod(two[col("level_length")]), 1200);
  EXPECT_EQ(two[col("label_max")], "202");
  EXPECT_EQ(three[col("course")], "Docks, \"east\" <&>");
}

TEST(BalanceReportTest, JsonHoldsSettingsRowsInputsAndEveryFailure) {
  Fixture f;
  const auto rows = summarize(f.runs, f.failures, f.stopped, 1, 3);
  BalanceSettings s;
  s.firstLevel = 1;
  s.lastLevel = 3;
  s.seeds = 3;
  s.autoUpgrade = true;
  s.maxSeconds = 90;
  s.tries = 4;
  const nlohmann::json j = nlohmann::json::parse(toJson(s, rows, fixtureInputs(1, 3), f.failures));
  // The range is written as a pair of first and last level, not as a list of the levels between.
  EXPECT_EQ(j["settings"]["levels"], nlohmann::json::array({1, 3}));
  EXPECT_EQ(j["settings"]["upgrades"], "auto");
  EXPECT_EQ(j["settings"]["tries_per_level"], 4);
  ASSERT_EQ(j["levels"].size(), 3u);
  const auto& one = j["levels"][0];
  EXPECT_EQ(one["runs"], 4);
  EXPECT_DOUBLE_EQ(one["clear_rate"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(one["score_mean"].get<double>(), 250);
  EXPECT_NEAR(one["score_sd"].get<double>(), 129.10, 0.01);
  EXPECT_DOUBLE_EQ(one["seconds_mean"].get<double>(), 60);
  // The two label limits are joined in one array, here 30 + 1 and 200 + 1.
  EXPECT_EQ(one["inputs"]["label_numbers"], nlohmann::json::array({31, 201}));
  EXPECT_EQ(j["levels"][1]["errors"], 2);
  // JSON has no NaN, so a missing figure is written as null.
  EXPECT_TRUE(j["levels"][2]["clear_rate"].is_null());
  EXPECT_TRUE(j["levels"][2]["seconds_mean"].is_null());
  // The rows count two failures, as the one at level 8 has no row. The list holds all three, so
  // that failure is not lost.
  ASSERT_EQ(j["errors"].size(), 3u) << "every failure is listed, in range or not";
  EXPECT_EQ(j["errors"][0]["level"], 2);
  EXPECT_EQ(j["errors"][0]["seed"], 2);
  EXPECT_EQ(j["errors"][0]["message"], "printed no run line");
}

TEST(BalanceReportTest, SvgIsWellFormedAndDrawsEverySeriesWithGapsWhereNothingRan) {
  Fixture f;
  const auto rows = summarize(f.runs, f.failures, f.stopped, 1, 3);
  BalanceSettings s;
  s.firstLevel = 1;
  s.lastLevel = 3;
  s.seeds = 3;
  const std::string svg = toSvg(s, rows, fixtureInputs(1, 3));
  EXPECT_EQ(xmlProblem(svg), "");
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  for (const char* id : {"series-clear-rate", "series-crash-rate", "series-timeout-rate", "series-mean-run-length",
                         "series-level-ratio", "series-level-length", "series-segment-max", "series-segment-min",
                         "series-traffic-gap-max", "series-traffic-gap-min", "series-label-max", "series-label-min"}) {
    SCOPED_TRACE(id);
    const auto polys = seriesPolylines(svg, id);
    ASSERT_FALSE(polys.empty());
  }
  // Results exist at levels 1 and 2 only: one line of two points. The
  // inputs run over all three levels.
  const auto clear = seriesPolylines(svg, "series-clear-rate");
  // Level 3 has no figure, so the line must end after level 2 instead of going on to a made-up
  // point.
  ASSERT_EQ(clear.size(), 1u);
  // A point is written as "x,y", so the number of commas is the number of points.
  EXPECT_EQ(std::count(clear[0].begin(), clear[0].end(), ','), 2);
  const auto length = seriesPolylines(svg, "series-level-length");
  EXPECT_EQ(std::count(length[0].begin(), length[0].end(), ','), 3);
  // Clear rate 0.5 then 1: the second point is higher (smaller y).
  float x1, y1, x2, y2;
  // Reading four numbers back also proves the form "x,y x,y" with a blank between the points.
  ASSERT_EQ(std::sscanf(clear[0].c_str(), "%f,%f %f,%f", &x1, &y1, &x2, &y2), 4);
  EXPECT_LT(x1, x2);
  EXPECT_GT(y1, y2);
  // The legend names the lines; the course name is escaped.
  for (const char* name : {"clear rate", "mean run length", "level length", "traffic gap min", "label max"})
    EXPECT_NE(svg.find(std::string(">") + name), std::string::npos) << name;
  // The raw characters of the level 3 course name must not appear; unescaped they would break the
  // XML.
  EXPECT_EQ(svg.find("<&>"), std::string::npos);

  // A single level still draws (no division by a zero-width range).
  s.lastLevel = 1;
  // With the first level equal to the last, the horizontal range is 0 wide, and dividing by it
  // would put nan or inf into the coordinates.
  const std::string one = toSvg(s, summarize(f.runs, {}, {}, 1, 1), fixtureInputs(1, 1));
  EXPECT_EQ(xmlProblem(one), "");
  // This check and the next search the whole text, so a label or title containing "nan" or "inf"
  // as part of a word would fail them as well.
  EXPECT_EQ(one.find("nan"), std::string::npos);
  EXPECT_EQ(one.find("inf"), std::string::npos);
}

TEST(BalanceReportTest, TheTableHasAHeaderAndOneLinePerLevel) {
  Fixture f;
  const auto out = lines(toTable(summarize(f.runs, f.failures, f.stopped, 1, 3)));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NE(out[0].find("clear"), std::string::npos);
  // Level 1 cleared two runs of four. The next check finds its mean run length, printed with one
  // decimal.
  EXPECT_NE(out[1].find("50%"), std::string::npos);
  EXPECT_NE(out[1].find("60.0"), std::string::npos);
  EXPECT_NE(out[3].find(" - "), std::string::npos) << out[3];
}

TEST(BalanceReportTest, WritingToADirectoryThatIsNotThereNamesTheFile) {
  ScratchDir d("balance");
  std::string error;
  // A missing directory is not created here; the call fails and names the first file it could not
  // write.
  EXPECT_FALSE(writeReportFiles(d.file("missing"), {}, {}, {}, {}, error));
  EXPECT_NE(error.find("balance.csv"), std::string::npos) << error;
  // Empty rows, inputs and failures are valid: the three files are still written.
  EXPECT_TRUE(writeReportFiles(d.path(), {}, {}, {}, {}, error)) << error;
  for (const char* name : {"balance.csv", "balance.json", "balance.svg"}) EXPECT_TRUE(fs::exists(d.file(name)));
}

// ---- difficulty inputs against the game ------------------------------------------

struct Host {
  // Declared first and so destroyed last: the data directory inside it outlasts the host that uses
  // it.
  ScratchDir tmp{"balance-host"};
  std::unique_ptr<GameHost> host;
  std::unique_ptr<Autopilot> pilot;

  explicit Host(AutopilotOptions po = {}, const std::string& ads = "") {
    HostOptions ho;
    // Each host gets a data directory of its own, so a level or gold amount stored by one test
    // does not carry over to the next.
    ho.dataDir = (fs::path(tmp.path()) / "data").string();
    ho.fixedClock = true;
    ho.quietLog = true;
    ho.adsSpec = ads;
    std::string error;
    int code = 0;
    host = GameHost::create(ho, error, code);
    EXPECT_TRUE(host) << error;
    pilot = std::make_unique<Autopilot>(host->world(), po);
  }
  // The input source calls into this object and its pilot, so it is taken out first. The host is
  // then ended by hand, before the members go in reverse order and the pilot with them.
  ~Host() {
    if (host) host->driver().setInputSource(nullptr);
    host.reset();
  }
  // Hands the autopilot the input of each frame. The callback keeps a pointer to this object, so
  // the object must stay where it is while the source is set.
  void drive() {
    host->driver().setInputSource([this](uint64_t f, Input& in) { pilot->drive(f, in); });
  }
  StageManager* sm() { return StageManager::stageManager.get(); }
  // Gives null as long as there is no stage manager, so callers can ask from the first frame on.
  UIManager* ui() { return sm() ? sm()->uiManager.get() : nullptr; }
};

TEST(BalanceReportTest, TheInputsAreWhatTheRunningGameUses) {
  SceneLoad scene = loadSceneData(defaultScenePath());
  ASSERT_TRUE(scene.data) << scene.error;
  for (int level : {1, 7, 26, 50, 64}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const DifficultyInputs d = difficultyAt(*scene.data, level);
    Host h;
    ASSERT_TRUE(h.host);
    // Stored before the game starts, because the run takes its level from this key.
    h.host->store().set("Level", level);
    h.drive();
    h.host->startGame();
    // Drive until traffic with + or - labels has been switched on.
    std::vector<int> labels;
    // Runs for at most 2400 frames. The list is emptied and refilled each frame, so the loop ends
    // early when eight labelled cars are present at once, not when eight have been seen in total.
    for (int f = 0; f < 60 * 40 && labels.size() < 8; ++f) {
      h.host->driver().runFrame();
      if (!h.sm() || !h.sm()->streamingRoot) continue;
      labels.clear();
      // Cars that are not yet initialized are passed over, and so are those without a label text
      // or with an operation other than plus or minus, which the label limits are not compared
      // with.
      for (NPCCar* n : h.sm()->streamingRoot->getComponentsInChildren<NPCCar>())
        if (n->initialized() && n->arithmeticText && (n->arithmetic == NPCCar::PLUS || n->arithmetic == NPCCar::MINUS))
          labels.push_back(n->score);
    }
    ASSERT_TRUE(h.sm());
    EXPECT_NEAR(StageManager::LevelRatio, d.levelRatio, 1e-6);
    // The level's end is stored without the start offset, so the offset is added back before
    // comparing it with the predicted length.
    EXPECT_NEAR(h.sm()->levelEnd + StageManager::kLevelStartOffset, d.levelLength, 1e-2);
    ASSERT_TRUE(h.sm()->courses[static_cast<size_t>(h.sm()->currentCourseIndex)]);
    EXPECT_EQ(h.sm()->courses[static_cast<size_t>(h.sm()->currentCourseIndex)]->gameObject()->name(), d.course);
    ASSERT_FALSE(labels.empty()) << "no labelled traffic came by";
    for (int n : labels) {
      EXPECT_GE(n, d.labelMin);
      EXPECT_LE(n, d.labelMax);
    }
  }
  // Further up the ratio and the inputs it drives only grow, up to the cap.
  DifficultyInputs prev = difficultyAt(*scene.data, 1);
  // Compares each level with the one before it, which the last statement of the loop keeps. Equal
  // values pass, as the ratio stands still once it reaches its cap.
  for (int level = 2; level <= 60; ++level) {
    const DifficultyInputs d = difficultyAt(*scene.data, level);
    EXPECT_GE(d.levelRatio, prev.levelRatio) << level;
    EXPECT_GE(d.levelLength, prev.levelLength) << level;
    // Traffic gets denser as levels rise, so this limit goes the other way from the length.
    EXPECT_LE(d.trafficGapMax, prev.trafficGapMax) << level;
    EXPECT_LE(d.segmentMin, d.segmentMax);
    // An exact 0 is expected: the shortest segment must be a whole multiple of the course unit.
    EXPECT_EQ(std::fmod(d.segmentMin, scene.data->stage.courseUnit), 0.0f) << "whole road tiles";
    prev = d;
  }
  // A bought bounty level lengthens the level.
  EXPECT_GT(difficultyAt(*scene.data, 10, 6).levelLength, difficultyAt(*scene.data, 10, 1).levelLength);
}

// ---- the autopilot at the shop ------------------------------------------------------

struct ShopVisit {
  // What one visit left behind. The upgrade levels have the same index as the tracks of
  // LevelUpManager.
  int goldBefore = 0, goldAtStart = 0;
  int levels[3] = {0, 0, 0};
  bool started = false;
  bool buyableLeft = false;  // a track it would buy that the gold still covered without an advertisement
  bool strengthFull = false; // armour and power at their highest
};

// Plays until the run is on (or 10 s pass) with the upgrade habit on or off.
ShopVisit visitShop(bool autoUpgrade, int gold) {
  // Stores the gold, lets the autopilot play from the start and reads the store once the in-game
  // screen shows. If 600 frames pass first, started stays false and the figures are read all the
  // same.
  AutopilotOptions po;
  po.autoUpgrade = autoUpgrade;
  Host h(po, "fill=0");  // no advertisement ever fills: a level bought is a level paid for
  ShopVisit v;
  if (!h.host) return v;
  h.host->store().set("Gold", gold);
  v.goldBefore = gold;
  h.drive();
  h.host->startGame();
  for (int f = 0; f < 600 && !v.started; ++f) {
    h.host->driver().runFrame();
    UIManager* ui = h.ui();
    if (ui && UIManager::shown(ui->inGameUI)) v.started = true;
  }
  // The fallbacks -1 here and 0 for the upgrade levels are values the tests do not accept, so a
  // missing key fails a check instead of passing for an untouched shop.
  v.goldAtStart = h.host->store().get("Gold", -1);
  for (int i = 0; i < 3; ++i) v.levels[i] = h.host->store().get(LevelUpManager::levelKey(i), 0);
  if (LevelUpManager* shop = h.sm() ? h.sm()->levelupManager.get() : nullptr) {
    v.strengthFull = shop->IsLeveUpMax(LevelUpManager::WEIGHT) && shop->IsLeveUpMax(LevelUpManager::ENERGY);
    // Looks for a purchase the autopilot should still have made: the track is below its maximum,
    // is not on offer for an advertisement and is covered by the gold. The bounty track counts
    // just when armour and power are full, since it waits for them.
    for (int i = 0; i < 3; ++i)
      if ((i != LevelUpManager::FISHES || v.strengthFull) && !shop->IsLeveUpMax(i) && !shop->offerArmed(i) &&
          shop->HasLevelUpPrice(i))
        v.buyableLeft = true;
  }
  return v;
}

TEST(BalanceReportTest, WithUpgradesTheAutopilotSpendsItsGoldAndThenPlays) {
  const ShopVisit rich = visitShop(true, 5000);
  EXPECT_TRUE(rich.started) << "the run began after the shopping";
  // The three tracks start at level 1, so a sum of 3 means nothing was bought.
  EXPECT_GT(rich.levels[0] + rich.levels[1] + rich.levels[2], 3) << "upgrades were bought";
  EXPECT_GE(rich.levels[LevelUpManager::WEIGHT], 2) << "power got something from 5000 gold";
  EXPECT_GE(rich.levels[LevelUpManager::ENERGY], 2) << "armour got something from 5000 gold";
  // Bounty may have risen if the gold filled both other tracks, so level 1 is demanded just when
  // it did not.
  if (!rich.strengthFull) {
    EXPECT_EQ(rich.levels[LevelUpManager::FISHES], 1) << "bounty waits for armour and power";
  }
  EXPECT_LT(rich.goldAtStart, rich.goldBefore);
  EXPECT_GE(rich.goldAtStart, 0);
  EXPECT_FALSE(rich.buyableLeft) << "it stopped while gold still bought a level";

  const ShopVisit poor = visitShop(true, 100);  // less than any first price
  EXPECT_TRUE(poor.started);
  EXPECT_EQ(poor.goldAtStart, 100);
  for (int l : poor.levels) EXPECT_EQ(l, 1);

  // The control case: with the habit off, the same 5000 gold must be left untouched.
  const ShopVisit off = visitShop(false, 5000);
  EXPECT_TRUE(off.started);
  EXPECT_EQ(off.goldAtStart, 5000);
  for (int l : off.levels) EXPECT_EQ(l, 1);
}

// ---- the command -----------------------------------------------------------------

test::CommandOutcome brisvane(std::vector<std::string> args) {
  // Registers the balance command alone and returns its exit code and its output for the checks.
  return test::runCommand(std::move(args), registerBalanceCommand);
}

TEST(BalanceCommandTest, BadArgumentsGiveOnePlainLineAndCode2) {
  ScratchDir d("balance-args");
  const std::string out = d.file("out");
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // Each case has one bad option: a reversed, open or malformed range, a level below 1, a count of
  // 0 or less, an unknown word, or a range too long to play.
  const Case cases[] = {
      {{"--levels", "5-2"}, "--levels"},   {{"--levels", "x"}, "--levels"},     {{"--levels", "0-3"}, "--levels"},
      {{"--levels", "3-"}, "--levels"},    {{"--levels", "-3"}, "--levels"},    {{"--levels", "1-2-3"}, "--levels"},
      {{"--seeds", "0"}, "--seeds"},       {{"--seeds", "-1"}, "--seeds"},      {{"--jobs", "0"}, "--jobs"},
      {{"--upgrades", "foo"}, "--upgrades"}, {{"--tries", "0"}, "--tries"},   {{"--max-seconds", "0"}, "--max-seconds"},
      {{"--levels", "1-200000"}, "--levels"},
  };
  for (const Case& c : cases) {
    // The output directory is given in every case, so a bad option that slipped through would
    // leave it behind for the last check to find.
    std::vector<std::string> args = {"balance", "--out", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const test::CommandOutcome o = brisvane(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find(c.mentions), std::string::npos) << o.err;
    EXPECT_LT(o.err.size(), 200u) << o.err;
    EXPECT_FALSE(fs::exists(out)) << "nothing is played or written";
  }
  std::string error;
  int first = 0, last = 0;
  // A single number is a range of one level.
  EXPECT_TRUE(parseLevelRange("7", first, last, error));
  EXPECT_EQ(first, 7);
  EXPECT_EQ(last, 7);
  EXPECT_TRUE(parseLevelRange("3-12", first, last, error));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 12);
}

// The game executable next to this test binary's folder.
std::string gameExecutable() {
  // Resolves the Linux link to the running program and goes up two steps: build/tests/some_test
  // leads to build/brisvane. Moving the test binary to another depth breaks this path.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "brisvane").string();
}

// Two levels with two seeds make four short runs, two at a time. The tests below count on these
// numbers.
BalanceOptions tiny(const std::string& outDir) {
  BalanceOptions o;
  o.firstLevel = 1;
  o.lastLevel = 2;
  o.seeds = 2;
  o.jobs = 2;
  o.maxSeconds = 12;
  o.outDir = outDir;
  o.exe = gameExecutable();
  return o;
}

TEST(BalanceCommandTest, ATinyRealBalanceWritesRowsAndFiles) {
  ASSERT_TRUE(fs::exists(gameExecutable())) << "build the brisvane target: " << gameExecutable();
  ScratchDir d("balance-real");
  const std::string outDir = d.file("report");
  std::ostringstream out, err;
  const int code = runBalance(tiny(outDir), out, err);
  ASSERT_EQ(code, 0) << err.str();

  const nlohmann::json j = nlohmann::json::parse(slurp(fs::path(outDir) / "balance.json"));
  ASSERT_EQ(j["levels"].size(), 2u);
  EXPECT_TRUE(j["errors"].empty());
  for (const auto& row : j["levels"]) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["runs"], 2);
    // A run ends in exactly one of the three results, so the counts add up to the runs and the
    // rates to 1.
    EXPECT_EQ(row["cleared"].get<int>() + row["crashed"].get<int>() + row["timeout"].get<int>(), 2);
    EXPECT_NEAR(row["clear_rate"].get<double>() + row["crash_rate"].get<double>() + row["timeout_rate"].get<double>(),
                1.0, 1e-9);
    // A 12 s cap on a level that takes a minute: every run ran into it.
    EXPECT_EQ(row["timeout"], 2);
    // The bounds leave a little room on both sides of the 12 second cap, as a run may end slightly
    // off it.
    EXPECT_GT(row["seconds_mean"].get<double>(), 11.0);
    EXPECT_LE(row["seconds_mean"].get<double>(), 12.1);
    EXPECT_GT(row["inputs"]["level_length"].get<double>(), 1000);
  }
  const auto csv = lines(slurp(fs::path(outDir) / "balance.csv"));
  EXPECT_EQ(csv.size(), 3u);
  EXPECT_EQ(xmlProblem(slurp(fs::path(outDir) / "balance.svg")), "");
  // The table on standard output, progress and a summary on standard error.
  EXPECT_EQ(lines(out.str()).size(), 3u) << out.str();
  // Two levels times two seeds, all finished.
  EXPECT_NE(err.str().find("4/4 runs"), std::string::npos) << err.str();
  EXPECT_LE(lines(err.str()).size(), 14u) << "one progress line per tenth, not per poll\n" << err.str();
  // The run directories went with a clean balance; only the report is left.
  for (const auto& e : fs::directory_iterator(outDir))
    EXPECT_TRUE(e.path().filename().string().rfind("balance.", 0) == 0) << e.path();
}

TEST(BalanceCommandTest, ACampaignWithUpgradesStopsWhereItGivesUp) {
  ASSERT_TRUE(fs::exists(gameExecutable())) << "build the brisvane target: " << gameExecutable();
  ScratchDir d("balance-campaign");
  BalanceOptions o = tiny(d.file("report"));
  // One seed means one campaign, so the counts below are those of a single player going up the
  // levels.
  o.seeds = 1;
  o.autoUpgrade = true;
  o.tries = 2;  // 12 s never clears level 1: two timeouts and it gives up
  std::ostringstream out, err;
  ASSERT_EQ(runBalance(o, out, err), 0) << err.str();
  const nlohmann::json j = nlohmann::json::parse(slurp(fs::path(o.outDir) / "balance.json"));
  EXPECT_EQ(j["settings"]["upgrades"], "auto");
  EXPECT_EQ(j["levels"][0]["runs"], 2);
  // Giving up is recorded at the level where it happened and is a normal end: the exit code is 0
  // and the error list stays empty.
  EXPECT_EQ(j["levels"][0]["stopped"], 1);
  EXPECT_EQ(j["levels"][1]["runs"], 0) << "never reached";
  EXPECT_TRUE(j["errors"].empty());
  EXPECT_NE(err.str().find("gave up at level 1"), std::string::npos) << err.str();
}

TEST(BalanceCommandTest, ChildrenThatFailOrSayNothingUsableAreCountedAsErrors) {
  struct Case {
    std::string exe, mentions;
  };
  // Three ways to fail: a program that ends with code 1 and prints nothing, one that succeeds but
  // prints something other than a run line, and one that cannot be started at all.
  const Case cases[] = {
      {"/bin/false", "printed no run line (exit code 1"},
      {"/bin/echo", "not a JSON object"},  // prints its arguments
      {"/nonexistent/brisvane", "cannot start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    ScratchDir d("balance-fail");
    BalanceOptions o = tiny(d.file("report"));
    o.exe = c.exe;
    std::ostringstream out, err;
    // The exit code reports the failed runs, yet the report is still written, as the next lines
    // read it.
    EXPECT_EQ(runBalance(o, out, err), 1) << "a balance with failed runs is no success";
    const nlohmann::json j = nlohmann::json::parse(slurp(fs::path(o.outDir) / "balance.json"));
    ASSERT_EQ(j["errors"].size(), 4u) << j.dump();
    std::vector<std::pair<int, int>> named;
    for (const auto& e : j["errors"]) {
      named.emplace_back(e["level"].get<int>(), e["seed"].get<int>());
      EXPECT_NE(e["message"].get<std::string>().find(c.mentions), std::string::npos) << e.dump();
    }
    // Two jobs run side by side, so failures may be listed in any order. Sorting makes the
    // comparison independent of which child ended first.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    for (const auto& row : j["levels"]) {
      EXPECT_EQ(row["errors"], 2);
      EXPECT_EQ(row["runs"], 0);
    }
    // Each failure also has its line on standard error, naming level and seed.
    EXPECT_NE(err.str().find("level 2 seed 1: "), std::string::npos) << err.str();
    // Unlike after a clean balance, the run directories stay, and the message says where to find
    // them.
    EXPECT_NE(err.str().find("kept in"), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace bv
