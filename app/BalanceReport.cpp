/*
 * Turns the children's JSON lines into per-level statistics and renders them as CSV, JSON, an SVG
 * picture and a console table. A line passes the checks in parseRunLine to become a RunRecord;
 * summarize folds the records, failures and stops into one LevelRow per level; difficultyAt works
 * out the scene's side for one level with a probe stage manager. The writers then join rows and
 * inputs by level number, so either side may lack a level. NaN stands for "no runs" all the way
 * through and becomes a blank, a null, a gap or a dash depending on the writer. The only shared
 * state touched is StageManager::LevelRatio, which difficultyAt sets for a moment and puts back.
 */
#include "app/BalanceReport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "economy/LevelUpManager.h"
#include "engine/store/MemoryStore.h"
#include "scene/SceneData.h"
#include "stage/StageManager.h"

namespace bv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- reading run lines ---------------------------------------------------------

bool readInt(const nlohmann::json& j, const char* key, int& out, std::string& error) {
  auto it = j.find(key);
  // A missing key, a string and a fraction such as 3.0 all end here; out keeps its old value on
  // every failure.
  if (it == j.end() || !it->is_number_integer()) {
    error = std::string("the run line has no whole number \"") + key + "\"";
    return false;
  }
  // Read as 64 bits first, so that 3000000000 is refused by the range test instead of being
  // narrowed to a wrong int.
  const int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    error = std::string("the run line's \"") + key + "\" is out of range";
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

// ---- sums ----------------------------------------------------------------------

// Running sums of one level; turned into a row at the end.
struct Sums {
  // runs is the sum of cleared, crashed and timedOut. errors and stopped are counted beside it and
  // do not enter the means.
  int runs = 0, cleared = 0, crashed = 0, timedOut = 0, errors = 0, stopped = 0;
  // score2 is the sum of squared scores, which together with score gives the deviation without
  // keeping the single runs.
  double score = 0, score2 = 0, gold = 0, seconds = 0, continues = 0, hits = 0, nearPasses = 0;
};

// Serves rates as well as means: 3 cleared of 4 runs give 0.75. With no runs the result is NaN
// rather than 0, so an unplayed level does not look like one that was never cleared.
double meanOf(double sum, int n) { return n > 0 ? sum / n : kNaN; }

// ---- text formatting -----------------------------------------------------------

// Fixed decimals; empty for NaN (a level with no runs).
std::string num(double v, int decimals) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Works on one input character at a time, so the & of an entity it has just written is not escaped
// again. Single quotes pass unchanged, so attributes filled from this must use double quotes.
std::string xmlEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

// NaN stays null in the JSON file; everything else to a few decimals.
nlohmann::json jnum(double v, int decimals = 4) {
  if (!std::isfinite(v)) return nullptr;
  // Rounds by scaling: 0.66667 at 4 decimals becomes 6666.7, then 6667, then 0.6667.
  const double k = std::pow(10.0, decimals);
  return std::round(v * k) / k;
}

// Returns a pointer into the caller's vector, valid only while that vector is unchanged, or null
// when the level has no inputs. The first match wins.
const DifficultyInputs* inputsFor(const std::vector<DifficultyInputs>& inputs, int level) {
  for (const auto& d : inputs)
    if (d.level == level) return &d;
  return nullptr;
}

// ---- the picture ---------------------------------------------------------------

struct Rect {
  // In SVG units with x, y as the top left corner; y grows downwards.
  double x, y, w, h;
};

// A value axis: its range and the tick values on it.
struct Axis {
  // hi must stay above lo, because yAt divides by their difference.
  double lo = 0, hi = 1;
  std::vector<double> ticks;
  bool percent = false;  // values 0..1 written as 0..100 %
};

struct Series {
  std::string name;
  std::string color;
  // Index 0 belongs to the first level of the range, so the vector must start there and skip no
  // level.
  std::vector<double> ys;  // one per level; NaN leaves a gap
  bool right = false;      // on the right-hand axis
  std::string dash;        // stroke-dasharray, empty for a solid line
};

// A step of 1, 2 or 5 times a power of ten, giving about `count` ticks.
double niceStep(double span, int count) {
  // The negated test also catches NaN, which would otherwise reach the logarithm.
  if (!(span > 0)) return 1;
  const double raw = span / count;
  // p is the power of ten at or below the raw step. A span of 37 for 5 ticks gives raw 7.4 and p
  // 1; 1, 2 and 5 are too small, so the step is 10. A span of 260 gives raw 52 and p 10, hence
  // 100.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * p) return m * p;
  return 10 * p;
}

// From zero (or below, for negative data) to a round number above the data.
Axis axisFor(const std::vector<const std::vector<double>*>& data, bool percent = false) {
  Axis a;
  a.percent = percent;
  // Shares get a fixed scale with ticks at 0, 25, 50, 75 and 100 %, so pictures of different
  // reports can be compared by eye.
  if (percent) {
    a.lo = 0;
    a.hi = 1;
    for (int i = 0; i <= 4; ++i) a.ticks.push_back(i * 0.25);
    return a;
  }
  // Starting both ends at 0 keeps zero on the axis even when the data lies far from it.
  double lo = 0, hi = 0;
  for (const auto* ys : data)
    for (double v : *ys)
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  // Without data, or with nothing but zeros, both ends are still 0; the axis needs some height to
  // divide by.
  if (hi <= lo) hi = lo + 1;
  const double step = niceStep(hi - lo, 5);
  a.lo = std::floor(lo / step) * step;
  // Rounded outwards to whole steps: data from 0 to 37 with step 10 gives an axis from 0 to 40.
  a.hi = std::ceil(hi / step) * step;
  // The small allowance keeps the top tick when repeated adding of a step such as 0.2 drifts
  // slightly past a.hi.
  for (double t = a.lo; t <= a.hi + step * 1e-6; t += step) a.ticks.push_back(t);
  return a;
}

// Whole numbers and values from 1000 up get no decimals, from 1 up one, below that two: 40, 2.5,
// 0.25. On a percent axis 0.25 reads 25%.
std::string tickText(double v, bool percent) {
  if (percent) return num(v * 100, 0) + "%";
  const double a = std::fabs(v);
  if (a >= 1000 || a == std::floor(a)) return num(v, 0);
  if (a >= 1) return num(v, 1);
  return num(v, 2);
}

// Makes an element id: "segment max" becomes "segment-max". A run of other characters gives a
// single dash, and none is left at either end.
std::string slug(const std::string& s) {
  std::string o;
  for (char c : s) {
    // The casts matter: passing a negative char to isalnum or tolower is undefined.
    if (std::isalnum(static_cast<unsigned char>(c))) o += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!o.empty() && o.back() != '-') o += '-';
  }
  while (!o.empty() && o.back() == '-') o.pop_back();
  return o;
}

// Appends markup to one stream in call order, and SVG paints in that order, so whatever belongs
// behind must be drawn first: courseBands before panel, the frame before its series. The level
// range is fixed at construction and gives all panels the same horizontal scale. The opening and
// closing svg tags are left to the caller.
class Svg {
 public:
  Svg(int firstLevel, int lastLevel) : first_(firstLevel), last_(lastLevel) {}

  std::ostringstream s;

  // The first level sits on the left edge and the last on the right. A range of one level is
  // widened by half a level on both sides, which centres it and avoids dividing by zero. The level
  // may be fractional; courseBands asks for points halfway between levels.
  double xAt(const Rect& r, double level) const {
    const double lo = first_ == last_ ? first_ - 0.5 : first_;
    const double hi = first_ == last_ ? last_ + 0.5 : last_;
    return r.x + (level - lo) / (hi - lo) * r.w;
  }
  // Measured up from the bottom edge because SVG y grows downwards. In a panel at y 100 with
  // height 260, 0.25 on an axis from 0 to 1 lands at 360 - 65 = 295.
  static double yAt(const Rect& r, const Axis& a, double v) { return r.y + r.h - (v - a.lo) / (a.hi - a.lo) * r.h; }

  // y is the baseline. t is escaped but extra goes into the tag as it is, so it must be valid
  // attribute text starting with a space.
  void text(double x, double y, const std::string& t, const char* anchor = "middle", int size = 12,
            const char* extra = "") {
    s << "<text x=\"" << num(x, 1) << "\" y=\"" << num(y, 1) << "\" font-size=\"" << size << "\" text-anchor=\""
      << anchor << "\"" << extra << ">" << xmlEscape(t) << "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, const char* stroke, double width = 1) {
    s << "<line x1=\"" << num(x1, 1) << "\" y1=\"" << num(y1, 1) << "\" x2=\"" << num(x2, 1) << "\" y2=\""
      << num(y2, 1) << "\" stroke=\"" << stroke << "\" stroke-width=\"" << width << "\"/>\n";
  }

  // Frame, grid, ticks and axis labels of one panel.
  void frame(const Rect& r, const std::string& title, const Axis& left, const std::string& leftLabel,
             const Axis* right, const std::string& rightLabel) {
    // 40 above the panel leaves room for the two legend rows, whose baselines are 23 and 9 above
    // it.
    text(r.x, r.y - 40, title, "start", 14, " font-weight=\"bold\"");
    s << "<rect x=\"" << num(r.x, 1) << "\" y=\"" << num(r.y, 1) << "\" width=\"" << num(r.w, 1) << "\" height=\""
      << num(r.h, 1) << "\" fill=\"none\" stroke=\"#888\"/>\n";
    // Only the left axis draws grid lines across the panel; the right one gets outside marks
    // alone, so two grids with different steps do not mix.
    for (double t : left.ticks) {
      const double y = yAt(r, left, t);
      line(r.x, y, r.x + r.w, y, "#e4e4e4");
      line(r.x - 4, y, r.x, y, "#444");
      text(r.x - 7, y + 4, tickText(t, left.percent), "end", 11);
    }
    if (right)
      for (double t : right->ticks) {
        const double y = yAt(r, *right, t);
        line(r.x + r.w, y, r.x + r.w + 4, y, "#444");
        text(r.x + r.w + 7, y + 4, tickText(t, right->percent), "start", 11);
      }
    // The first and last level, and every multiple of a round step between.
    const int span = last_ - first_;
    // Levels 1 to 50 have a span of 49 and a step of 5, so the labels are 1, 5, 10 and so on to
    // 50. niceStep is asked only for spans above 150, where it gives at least 20, so the modulo
    // below never sees a 0.
    const int step = span <= 12 ? 1 : span <= 60 ? 5 : span <= 150 ? 10 : static_cast<int>(niceStep(span, 10));
    for (int l = first_; l <= last_; ++l) {
      if (l != first_ && l != last_ && l % step != 0) continue;
      const double x = xAt(r, l);
      line(x, r.y + r.h, x, r.y + r.h + 4, "#444");
      text(x, r.y + r.h + 16, std::to_string(l), "middle", 11);
    }
    text(r.x + r.w / 2, r.y + r.h + 32, "level", "middle", 12);
    // translate moves the origin to the label's place and rotate then turns the text about that
    // point; in the other order the label would land elsewhere.
    s << "<text transform=\"translate(" << num(r.x - 48, 1) << "," << num(r.y + r.h / 2, 1)
      << ") rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">" << xmlEscape(leftLabel) << "</text>\n";
    if (right)
      s << "<text transform=\"translate(" << num(r.x + r.w + 50, 1) << "," << num(r.y + r.h / 2, 1)
        << ") rotate(90)\" font-size=\"12\" text-anchor=\"middle\">" << xmlEscape(rightLabel) << "</text>\n";
  }

  // One labelled line: contiguous stretches as polylines, a dot per level.
  void series(const Rect& r, const Axis& left, const Axis* right, const Series& se) {
    // A series marked for the right falls back to the left axis when the panel has no right one.
    const Axis& a = se.right && right ? *right : left;
    s << "<g class=\"series\" id=\"series-" << slug(se.name) << "\" stroke=\"" << se.color << "\" fill=\""
      << se.color << "\">\n<title>" << xmlEscape(se.name) << "</title>\n";
    std::string pts;
    // Ends the current stretch. With no points collected it writes nothing, so neighbouring gaps
    // leave no empty polylines.
    auto flush = [&] {
      if (!pts.empty())
        s << "<polyline fill=\"none\" stroke-width=\"2\"" << (se.dash.empty() ? "" : " stroke-dasharray=\"" + se.dash + "\"")
          << " points=\"" << pts << "\"/>\n";
      pts.clear();
    };
    for (size_t i = 0; i < se.ys.size(); ++i) {
      const double v = se.ys[i];
      if (!std::isfinite(v)) {
        flush();
        continue;
      }
      const double x = xAt(r, first_ + static_cast<int>(i));
      // The axis from panel normally spans the data already; the clamp matters for the fixed
      // percent scale, where a value outside 0..1 would leave the frame.
      const double y = yAt(r, a, std::clamp(v, a.lo, a.hi));
      if (!pts.empty()) pts += ' ';
      pts += num(x, 1) + "," + num(y, 1);
      // The dot is what shows a level with gaps on both sides, since a polyline of one point draws
      // no line. The group's stroke is switched off here so that it does not fatten the dot.
      s << "<circle cx=\"" << num(x, 1) << "\" cy=\"" << num(y, 1) << "\" r=\"2\" stroke=\"none\"/>\n";
    }
    // The last stretch has no gap after it to end it.
    flush();
    s << "</g>\n";
  }

  // Swatches with names above the panel, in one row or two.
  void legend(const Rect& r, const std::vector<Series>& list) {
    auto label = [](const Series& se) { return se.name + (se.right ? " (right)" : ""); };
    // An estimate, as no font is measured here: 30 for the swatch and spacing plus 6.8 per byte of
    // the label at size 11.
    auto widthOf = [&](const Series& se) { return 30 + 6.8 * static_cast<double>(label(se).size()); };
    double total = 0;
    for (const Series& se : list) total += widthOf(se);
    // The four results entries come to about 494 of 790 and fit in one row. The segment and
    // traffic panel needs about 474 of 360, so three entries go in the upper row and the fourth
    // wraps.
    const bool twoRows = total > r.w;
    double x = r.x;
    double y = twoRows ? r.y - 23 : r.y - 9;
    for (const Series& se : list) {
      // The x > r.x test keeps an entry wider than the panel from wrapping off an empty row. A
      // wrap always goes to the lower row, so a list must fit in two.
      if (twoRows && x > r.x && x + widthOf(se) > r.x + r.w) {
        x = r.x;
        y = r.y - 9;
      }
      s << "<line x1=\"" << num(x, 1) << "\" y1=\"" << num(y - 4, 1) << "\" x2=\"" << num(x + 18, 1) << "\" y2=\""
        << num(y - 4, 1) << "\" stroke=\"" << se.color << "\" stroke-width=\"2\""
        << (se.dash.empty() ? "" : " stroke-dasharray=\"" + se.dash + "\"") << "/>\n";
      text(x + 22, y, label(se), "start", 11);
      x += widthOf(se);
    }
  }

  void panel(const Rect& r, const std::string& title, const std::vector<Series>& list, const std::string& leftLabel,
             bool percentLeft = false, const std::string& rightLabel = "") {
    std::vector<const std::vector<double>*> l, rr;
    // Only pointers to the values are gathered, so list must stay unchanged while the axes are
    // worked out.
    for (const Series& se : list) (se.right ? rr : l).push_back(&se.ys);
    const Axis left = axisFor(l, percentLeft);
    const Axis right = axisFor(rr);
    // axisFor gives a 0..1 axis for an empty list; the null pointer keeps that axis from being
    // drawn.
    const Axis* rp = rr.empty() ? nullptr : &right;
    frame(r, title, left, leftLabel, rp, rightLabel);
    for (const Series& se : list) series(r, left, rp, se);
    legend(r, list);
  }

  // Light bands behind the levels that share a segment course, named at the top.
  void courseBands(const Rect& r, const std::vector<DifficultyInputs>& inputs) {
    int start = first_;
    bool shade = false;
    for (int l = first_; l <= last_; ++l) {
      const DifficultyInputs* d = inputsFor(inputs, l);
      const DifficultyInputs* n = l < last_ ? inputsFor(inputs, l + 1) : nullptr;
      // A band goes on only while both neighbours have inputs and name the same course. At the
      // last level n is null, which closes the final band.
      if (n && d && n->course == d->course) continue;
      // Bands meet halfway between levels: courses on 1 to 5 and 6 to 10 change at 5.5. The outer
      // bands would stick out by half a level and are cut at the panel's edges. A single level
      // fills the whole width.
      const double x0 = first_ == last_ ? r.x : std::max(r.x, xAt(r, start - 0.5));
      const double x1 = first_ == last_ ? r.x + r.w : std::min(r.x + r.w, xAt(r, l + 0.5));
      if (shade)
        s << "<rect x=\"" << num(x0, 1) << "\" y=\"" << num(r.y, 1) << "\" width=\"" << num(x1 - x0, 1)
          << "\" height=\"" << num(r.h, 1) << "\" fill=\"#f3f0e8\" stroke=\"none\"/>\n";
      // The name is left out where the band is too narrow to hold it; the band still takes its
      // turn in the shading.
      if (d && x1 - x0 > 40) text((x0 + x1) / 2, r.y + 13, d->course, "middle", 10, " fill=\"#998\"");
      shade = !shade;
      start = l + 1;
    }
  }

 private:
  int first_, last_;
};

}  // namespace

// ---- run lines -------------------------------------------------------------------

bool parseRunLine(const std::string& line, int seed, RunRecord& out, std::string& error) {
  // The last argument turns exceptions off: broken text comes back as a discarded value, which the
  // next test catches.
  nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "the child printed a line that is not a JSON object";
    return false;
  }
  // Filled in a local record and copied out at the very end, so a refused line leaves out as it
  // was.
  RunRecord r;
  r.seed = seed;
  // The chain stops at the first bad key, so error names that one.
  if (!readInt(j, "level", r.level, error) || !readInt(j, "score", r.score, error) ||
      !readInt(j, "gold_before", r.goldBefore, error) || !readInt(j, "gold_after", r.goldAfter, error) ||
      !readInt(j, "continues", r.continues, error) || !readInt(j, "hits", r.hits, error) ||
      !readInt(j, "near_passes", r.nearPasses, error))
    return false;
  auto res = j.find("result");
  if (res == j.end() || !res->is_string()) {
    error = "the run line has no \"result\"";
    return false;
  }
  r.result = res->get<std::string>();
  // summarize counts whatever is neither cleared nor crashed as a timeout, so a new result word
  // has to be handled there as well as here.
  if (r.result != "cleared" && r.result != "crashed" && r.result != "timeout") {
    error = "the run line's result '" + r.result + "' is not cleared, crashed or timeout";
    return false;
  }
  auto secs = j.find("game_seconds");
  // Whole numbers are accepted too. is_number has to come before the get calls, which throw on
  // other types.
  if (secs == j.end() || !secs->is_number() || !std::isfinite(secs->get<double>()) || secs->get<double>() < 0) {
    error = "the run line has no \"game_seconds\" of 0 or more";
    return false;
  }
  r.gameSeconds = secs->get<double>();
  out = r;
  return true;
}

// ---- rows ------------------------------------------------------------------------

std::vector<LevelRow> summarize(const std::vector<RunRecord>& runs, const std::vector<RunFailure>& failures,
                                const std::vector<int>& stoppedAt, int firstLevel, int lastLevel) {
  // Without this a reversed range would turn into a negative size, and so a huge one once cast.
  if (lastLevel < firstLevel) return {};
  std::vector<Sums> sums(static_cast<size_t>(lastLevel - firstLevel + 1));
  // Null for a level outside the range; records, failures and stops there are left out of the
  // report's rows.
  auto slot = [&](int level) -> Sums* {
    if (level < firstLevel || level > lastLevel) return nullptr;
    return &sums[static_cast<size_t>(level - firstLevel)];
  };
  for (const RunRecord& r : runs) {
    Sums* s = slot(r.level);
    if (!s) continue;
    ++s->runs;
    if (r.result == "cleared") ++s->cleared;
    else if (r.result == "crashed") ++s->crashed;
    else ++s->timedOut;
    // Sums in double: no int overflow however many runs.
    s->score += r.score;
    // The cast comes before the product: a score of 50000 squared is 2500000000, more than a
    // 32-bit int holds.
    s->score2 += static_cast<double>(r.score) * r.score;
    // The change in gold over the run, which is negative when more was spent than earned.
    s->gold += static_cast<double>(r.goldAfter) - r.goldBefore;
    s->seconds += r.gameSeconds;
    s->continues += r.continues;
    s->hits += r.hits;
    s->nearPasses += r.nearPasses;
  }
  for (const RunFailure& f : failures)
    if (Sums* s = slot(f.level)) ++s->errors;
  for (int l : stoppedAt)
    if (Sums* s = slot(l)) ++s->stopped;

  std::vector<LevelRow> rows;
  // Every level of the range gets a row, played or not, so the tables have no missing lines.
  for (int l = firstLevel; l <= lastLevel; ++l) {
    const Sums& s = sums[static_cast<size_t>(l - firstLevel)];
    LevelRow row;
    row.level = l;
    row.runs = s.runs;
    row.errors = s.errors;
    row.stopped = s.stopped;
    row.cleared = s.cleared;
    row.crashed = s.crashed;
    row.timedOut = s.timedOut;
    row.clearRate = meanOf(s.cleared, s.runs);
    row.crashRate = meanOf(s.crashed, s.runs);
    row.timeoutRate = meanOf(s.timedOut, s.runs);
    row.scoreMean = meanOf(s.score, s.runs);
    // Scores 10 and 20 give a sum of 30 and squares of 500: (500 - 900 / 2) / 1 = 50, a deviation
    // of about 7.07. Dividing by runs - 1 needs at least two runs.
    if (s.runs > 1) {
      // Sample variance; never below 0 from rounding.
      const double var = (s.score2 - s.score * s.score / s.runs) / (s.runs - 1);
      row.scoreSd = std::sqrt(std::max(var, 0.0));
    } else {
      // A single run has no spread to show and gets 0; no runs at all give NaN like the means.
      row.scoreSd = s.runs == 1 ? 0 : kNaN;
    }
    row.goldMean = meanOf(s.gold, s.runs);
    row.secondsMean = meanOf(s.seconds, s.runs);
    row.continuesMean = meanOf(s.continues, s.runs);
    row.hitsMean = meanOf(s.hits, s.runs);
    row.nearPassesMean = meanOf(s.nearPasses, s.runs);
    rows.push_back(row);
  }
  return rows;
}

// ---- difficulty inputs ------------------------------------------------------------

DifficultyInputs difficultyAt(const SceneData& scene, int level, int bountyLevel) {
  // The ratio and the length come from the game's own StageManager methods, so those follow a
  // change there. The segment, traffic, label and course rules below are restated here and must be
  // kept in step by hand.
  const StageData& st = scene.stage;
  DifficultyInputs d;
  d.level = level;

  // A probe stage manager and upgrade shop in a world of their own, never
  // started: their ratio functions read only the fields set here.
  MemoryStore store;
  // Locals are destroyed in reverse order, so the store and the services outlive the world built
  // on them.
  Services services;
  services.store = &store;
  World world(services);
  GameObject* probe = world.createObject("BalanceProbe");
  probe->setActive(false);
  auto* shop = probe->addComponent<LevelUpManager>();
  shop->levelUpMax = scene.upgrades.levelUpMax;
  // Index 0 is the same upgrade that upgradeRatio(0) is asked for below, which is how bountyLevel
  // gets into the level ratio.
  store.set(LevelUpManager::levelKey(0), bountyLevel);
  auto* sm = probe->addComponent<StageManager>();
  sm->level = level;
  sm->maxLevel = st.maxLevel;
  sm->levelLength = st.levelLength;
  sm->levelupManager = shop;

  // The ratio as the frame tick sets it while the run is on.
  d.levelRatio = clamp01(sm->levelPartRatio() * 0.5f + sm->upgradeRatio(0) * 0.5f);
  {
    // computeLevelEnd reads the shared ratio; put it back afterwards.
    const float saved = StageManager::LevelRatio;
    StageManager::LevelRatio = d.levelRatio;
    d.levelLength = sm->computeLevelEnd() + StageManager::kLevelStartOffset;
    StageManager::LevelRatio = saved;
  }

  // Segment length: two draws mixed by the ratio, cut to whole road tiles.
  auto toTiles = [&](float len) {
    // With a unit of 10 a length of 37 becomes 3 tiles, so 30, and a length of 7 becomes 0. A unit
    // that is zero, negative or not finite would spoil the division, so the length is then kept
    // uncut, but not below 0.
    if (st.courseUnit > 0 && std::isfinite(st.courseUnit))
      return st.courseUnit * static_cast<float>(truncToInt(len / st.courseUnit));
    return std::max(len, 0.0f);
  };
  const float segLo = lerp(st.courseDistEasy.x, st.courseDistHard.x, d.levelRatio);
  const float segHi = lerp(st.courseDistEasy.y, st.courseDistHard.y, d.levelRatio);
  // The easy and hard ranges may be written in either order in the scene data, so the ends are
  // sorted after mixing.
  d.segmentMin = toTiles(std::min(segLo, segHi));
  d.segmentMax = toTiles(std::max(segLo, segHi));

  // Traffic gap, drawn the way the traffic spawner draws it.
  const SpawnerData& npc = st.npcSpawner;
  float gapLo, gapHi;
  // Without level difficulty the gap range is the same at every level and its two lines in the
  // picture are flat.
  if (npc.useLevelDifficulty) {
    gapLo = lerp(npc.betweenDistanceEasy.x, npc.betweenDistanceHard.x, d.levelRatio);
    gapHi = lerp(npc.betweenDistanceEasy.y, npc.betweenDistanceHard.y, d.levelRatio);
  } else {
    gapLo = npc.betweenDistanceMin;
    gapHi = npc.betweenDistanceMax;
  }
  d.trafficGapMin = std::min(gapLo, gapHi);
  d.trafficGapMax = std::max(gapLo, gapHi);

  // + and - labels: (ratio + 1) x a whole number from 30 to 199.
  d.labelMin = truncToInt((d.levelRatio + 1.0f) * 30.0f);
  // Cut, not rounded: at ratio 0 the largest number is 199, at 0.5 it is 298 from 298.5.
  d.labelMax = truncToInt((d.levelRatio + 1.0f) * 199.0f);

  // The course: levels in groups of sameCourseCount, round the list.
  const int n = static_cast<int>(scene.courses.size());
  if (n > 0) {
    // Levels count from 1. With 5 levels per course and 3 courses, level 16 is in group 3 and
    // starts again at the first course. A count of 0 is taken as 1 to keep the division valid.
    const int group = (level - 1) / std::max(st.sameCourseCount, 1);
    // The second modulo brings a negative group, from a level below 1, back into the list.
    d.course = scene.courses[static_cast<size_t>(((group % n) + n) % n)].name;
  }
  // A crossing counts only if it has both a course and a level to appear from; surplus entries in
  // the longer list are ignored.
  const size_t nc = std::min(scene.crossCourses.size(), st.crossApearLevel.size());
  for (size_t i = 0; i < nc; ++i)
    if (st.crossApearLevel[i] <= level) ++d.crossings;
  if (d.crossings == 0 && nc > 0) d.crossings = 1;  // the first one stands in
  return d;
}

// ---- writers ----------------------------------------------------------------------

std::string toCsv(const std::vector<LevelRow>& rows, const std::vector<DifficultyInputs>& inputs) {
  // The header and the two row parts below must keep the same column order: 14 columns of results,
  // then 10 of inputs.
  std::ostringstream o;
  o << "level,runs,errors,stopped,clear_rate,crash_rate,timeout_rate,score_mean,score_sd,gold_mean,"
       "seconds_mean,continues_mean,hits_mean,near_passes_mean,level_ratio,level_length,segment_min,"
       "segment_max,traffic_gap_min,traffic_gap_max,label_min,label_max,course,crossings\n";
  for (const LevelRow& r : rows) {
    o << r.level << ',' << r.runs << ',' << r.errors << ',' << r.stopped << ',' << num(r.clearRate, 3) << ','
      << num(r.crashRate, 3) << ',' << num(r.timeoutRate, 3) << ',' << num(r.scoreMean, 1) << ','
      << num(r.scoreSd, 1) << ',' << num(r.goldMean, 1) << ',' << num(r.secondsMean, 2) << ','
      << num(r.continuesMean, 2) << ',' << num(r.hitsMean, 2) << ',' << num(r.nearPassesMean, 2);
    if (const DifficultyInputs* d = inputsFor(inputs, r.level)) {
      o << ',' << num(d->levelRatio, 4) << ',' << num(d->levelLength, 1) << ',' << num(d->segmentMin, 1) << ','
        << num(d->segmentMax, 1) << ',' << num(d->trafficGapMin, 2) << ',' << num(d->trafficGapMax, 2) << ','
        << d->labelMin << ',' << d->labelMax << ',' << csvField(d->course) << ',' << d->crossings;
    } else {
      // Ten commas for the ten input columns, so a level without inputs still has as many fields
      // as the header.
      o << ",,,,,,,,,,";
    }
    o << '\n';
  }
  return o.str();
}

std::string toJson(const BalanceSettings& s, const std::vector<LevelRow>& rows,
                   const std::vector<DifficultyInputs>& inputs, const std::vector<RunFailure>& failures) {
  // The ordered type keeps keys as inserted; the plain one would sort them by name.
  nlohmann::ordered_json j;
  j["settings"] = {{"levels", {s.firstLevel, s.lastLevel}},
                   {"seeds", s.seeds},
                   {"upgrades", s.autoUpgrade ? "auto" : "none"},
                   {"max_seconds", s.maxSeconds}};
  // The tries limit applies to campaigns alone, so other reports do not carry it.
  if (s.autoUpgrade) j["settings"]["tries_per_level"] = s.tries;
  // Made an array explicitly, so a report without rows writes [] and not null. The error list
  // below does the same.
  nlohmann::ordered_json levels = nlohmann::ordered_json::array();
  for (const LevelRow& r : rows) {
    nlohmann::ordered_json e;
    e["level"] = r.level;
    e["runs"] = r.runs;
    e["errors"] = r.errors;
    e["stopped"] = r.stopped;
    e["cleared"] = r.cleared;
    e["crashed"] = r.crashed;
    e["timeout"] = r.timedOut;
    e["clear_rate"] = jnum(r.clearRate);
    e["crash_rate"] = jnum(r.crashRate);
    e["timeout_rate"] = jnum(r.timeoutRate);
    e["score_mean"] = jnum(r.scoreMean, 2);
    e["score_sd"] = jnum(r.scoreSd, 2);
    e["gold_mean"] = jnum(r.goldMean, 2);
    e["seconds_mean"] = jnum(r.secondsMean, 3);
    e["continues_mean"] = jnum(r.continuesMean);
    e["hits_mean"] = jnum(r.hitsMean);
    e["near_passes_mean"] = jnum(r.nearPassesMean);
    // A level without inputs has no "inputs" key at all, unlike a missing mean, which is written
    // as null.
    if (const DifficultyInputs* d = inputsFor(inputs, r.level))
      e["inputs"] = {{"level_ratio", jnum(d->levelRatio, 5)},
                     {"level_length", jnum(d->levelLength, 2)},
                     {"segment_length", {jnum(d->segmentMin, 2), jnum(d->segmentMax, 2)}},
                     {"traffic_gap", {jnum(d->trafficGapMin, 3), jnum(d->trafficGapMax, 3)}},
                     {"label_numbers", {d->labelMin, d->labelMax}},
                     {"course", d->course},
                     {"crossings", d->crossings}};
    levels.push_back(std::move(e));
  }
  j["levels"] = std::move(levels);
  nlohmann::ordered_json errs = nlohmann::ordered_json::array();
  for (const RunFailure& f : failures)
    errs.push_back({{"level", f.level}, {"seed", f.seed}, {"message", f.message}});
  j["errors"] = std::move(errs);
  return j.dump(2) + "\n";
}

std::string toSvg(const BalanceSettings& s, const std::vector<LevelRow>& rows,
                  const std::vector<DifficultyInputs>& inputs) {
  // A reversed range is drawn as the single first level, which keeps the value count below at 1 or
  // more.
  const int first = s.firstLevel, last = std::max(s.lastLevel, s.firstLevel);
  Svg g(first, last);
  const int width = 960, height = 920;
  g.s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\">\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"white\"/>\n";
  std::ostringstream title;
  title << "Brisvane balance: levels " << first << "-" << last << ", " << s.seeds << (s.seeds == 1 ? " seed" : " seeds")
        << ", upgrades " << (s.autoUpgrade ? "auto" : "none") << ", cap " << num(s.maxSeconds, 0) << " s per run";
  g.text(width / 2.0, 24, title.str(), "middle", 16, " font-weight=\"bold\"");

  // Per-level values, NaN where a level has no row or no runs.
  const size_t n = static_cast<size_t>(last - first + 1);
  // Takes a pointer to the LevelRow field to plot, so one lambda serves all result lines. A second
  // row for the same level would replace the first.
  auto rowSeries = [&](double LevelRow::*field) {
    std::vector<double> v(n, kNaN);
    for (const LevelRow& r : rows)
      if (r.level >= first && r.level <= last) v[static_cast<size_t>(r.level - first)] = r.*field;
    return v;
  };
  // Takes a function rather than a field pointer because the inputs mix float and int; the callers
  // convert to double.
  auto inputSeries = [&](auto get) {
    std::vector<double> v(n, kNaN);
    for (const DifficultyInputs& d : inputs)
      if (d.level >= first && d.level <= last) v[static_cast<size_t>(d.level - first)] = get(d);
    return v;
  };

  const Rect results{80, 100, 790, 260};
  // Has to come before the panel, or the bands would cover the grid and the lines.
  g.courseBands(results, inputs);
  g.panel(results, "Results", {{"clear rate", "#2a9d3a", rowSeries(&LevelRow::clearRate), false, ""},
                               {"crash rate", "#d1495b", rowSeries(&LevelRow::crashRate), false, "6,3"},
                               {"timeout rate", "#8d8d8d", rowSeries(&LevelRow::timeoutRate), false, "2,3"},
                               {"mean run length", "#2f6fdf", rowSeries(&LevelRow::secondsMean), true, ""}},
          "share of runs", true, "game seconds");

  const std::string bountyNote = s.autoUpgrade ? " (bounty upgrade at 1)" : "";
  // Two columns and two rows. The 70 between the columns holds the right panel's tick labels and
  // its axis label, 48 out. The lowest "level" caption is at 720 + 150 + 32 = 902, inside the
  // height of 920.
  const Rect a{80, 470, 360, 150}, b{510, 470, 360, 150}, c{80, 720, 360, 150}, d{510, 720, 360, 150};
  g.panel(a, "Difficulty ratio" + bountyNote,
          {{"level ratio", "#7b4bb7", inputSeries([](const DifficultyInputs& x) { return double(x.levelRatio); }), false, ""}},
          "ratio");
  g.panel(b, "Level length",
          {{"level length", "#c0761a", inputSeries([](const DifficultyInputs& x) { return double(x.levelLength); }), false, ""}},
          "units");
  g.panel(c, "Segment length and traffic gap",
          {{"segment max", "#1b8a8a", inputSeries([](const DifficultyInputs& x) { return double(x.segmentMax); }), false, ""},
           {"segment min", "#1b8a8a", inputSeries([](const DifficultyInputs& x) { return double(x.segmentMin); }), false, "5,3"},
           {"traffic gap max", "#b23a48", inputSeries([](const DifficultyInputs& x) { return double(x.trafficGapMax); }), false, ""},
           {"traffic gap min", "#b23a48", inputSeries([](const DifficultyInputs& x) { return double(x.trafficGapMin); }), false, "5,3"}},
          "units");
  g.panel(d, "Numbers on + and - labels",
          {{"label max", "#3d5a80", inputSeries([](const DifficultyInputs& x) { return double(x.labelMax); }), false, ""},
           {"label min", "#3d5a80", inputSeries([](const DifficultyInputs& x) { return double(x.labelMin); }), false, "5,3"}},
          "label number");
  g.s << "</svg>\n";
  return g.s.str();
}

std::string toTable(const std::vector<LevelRow>& rows) {
  std::ostringstream o;
  char buf[256];
  // The widths here and in the row format below must match, or the headings drift off their
  // columns.
  std::snprintf(buf, sizeof buf, "%5s %5s %4s %4s %6s %6s %6s %8s %7s %7s %7s %5s %5s %5s\n", "level", "runs",
                "err", "stop", "clear", "crash", "tmout", "score", "sd", "gold", "secs", "cont", "hits", "near");
  o << buf;
  // num gives an empty string for NaN; the dash shows that the cell has no value.
  auto pct = [](double v) { return std::isfinite(v) ? num(v * 100, 0) + "%" : std::string("-"); };
  auto val = [](double v, int dec) { return std::isfinite(v) ? num(v, dec) : std::string("-"); };
  for (const LevelRow& r : rows) {
    // The temporary strings behind the c_str calls live until the whole call has ended, so their
    // pointers hold. An overlong line is cut at the buffer's size, not written past it.
    std::snprintf(buf, sizeof buf, "%5d %5d %4d %4d %6s %6s %6s %8s %7s %7s %7s %5s %5s %5s\n", r.level, r.runs,
                  r.errors, r.stopped, pct(r.clearRate).c_str(), pct(r.crashRate).c_str(),
                  pct(r.timeoutRate).c_str(), val(r.scoreMean, 0).c_str(), val(r.scoreSd, 0).c_str(),
                  val(r.goldMean, 0).c_str(), val(r.secondsMean, 1).c_str(), val(r.continuesMean, 2).c_str(),
                  val(r.hitsMean, 1).c_str(), val(r.nearPassesMean, 1).c_str());
    o << buf;
  }
  return o.str();
}

bool writeReportFiles(const std::string& dir, const BalanceSettings& s, const std::vector<LevelRow>& rows,
                      const std::vector<DifficultyInputs>& inputs, const std::vector<RunFailure>& failures,
                      std::string& error) {
  // All three texts are built before the first file is opened. The directory must exist already,
  // as the streams do not create it.
  const std::pair<const char*, std::string> files[] = {{"balance.csv", toCsv(rows, inputs)},
                                                       {"balance.json", toJson(s, rows, inputs, failures)},
                                                       {"balance.svg", toSvg(s, rows, inputs)}};
  for (const auto& [name, text] : files) {
    const std::string path = dir + "/" + name;
    // Binary mode keeps the line ends as \n on Windows too.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // Pushes the buffered text out before the test, so that a full disk shows up now. A failed
    // open is caught by the same test, since writing to such a stream does nothing and leaves it
    // failed.
    f.flush();
    if (!f.good()) {
      error = "cannot write " + path;
      // Stops at the first failure; files written before it stay in place.
      return false;
    }
  }
  return true;
}

}  // namespace bv
