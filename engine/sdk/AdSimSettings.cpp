/*
 * Turns a comma-separated key=value text into ad simulator settings and back. parse() works on a
 * copy of the caller's settings, splits and trims the items and checks each value with a reader
 * for its kind. The copy is assigned to the output only after the last item has passed, so a bad
 * item changes nothing. Numbers go through from_chars and to_chars, which ignore the locale, so a
 * text reads the same everywhere.
 */
#include "engine/sdk/AdSimSettings.h"

#include <charconv>
#include <cmath>
#include <set>
#include <vector>

namespace bv {

namespace {

const char* const kKeys =
    "fill, latency, init, loadfail, loadscript, displayfail, watch, order, dupreward, late, duration, "
    "closedelay, bannerrefresh, label, amount";

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Succeeds only when the whole text is one finite number: "1.5x" stops before the end, and "inf"
// and "nan", which from_chars accepts, are turned away by isfinite(). `out` is written only on
// success.
bool readNumber(const std::string& v, double& out) {
  if (v.empty()) return false;
  const char* first = v.data();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  double d = 0;
  const auto [end, ec] = std::from_chars(first, v.data() + v.size(), d);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) return false;
  out = d;
  return true;
}

// Unlike readNumber() this takes no plus sign, so "+3" fails. A value too large for an int fails
// as well, through ec.
bool readInt(const std::string& v, int& out) {
  if (v.empty()) return false;
  int i = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
  if (ec != std::errc() || end != v.data() + v.size()) return false;
  out = i;
  return true;
}

std::string number(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

// These names must match the ones parse() accepts for the order key. "?" is reached only by a
// value outside the enum.
const char* toString(RewardOrder order) {
  switch (order) {
    case RewardOrder::RewardThenClose: return "reward-close";
    case RewardOrder::CloseThenReward: return "close-reward";
    case RewardOrder::SameTick: return "same-tick";
  }
  return "?";
}

bool AdSimSettings::parse(const std::string& text, AdSimSettings& out, std::string& error) {
  // Keys that are left out keep whatever the caller's object held, which is the defaults only for
  // a fresh one.
  AdSimSettings s = out;
  std::set<std::string> seen;
  auto bad = [&](const std::string& line) {
    error = "ad settings: " + line;
    return false;
  };

  // Empty items are kept so that the loop below can refuse them: "a=1,,b=2" gives three items with
  // an empty one in the middle, and a comma at the end gives an empty last item.
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    items.push_back(trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items.size() == 1 && items[0].empty()) {  // no settings at all: the defaults
    error.clear();
    return true;
  }

  for (const std::string& item : items) {
    if (item.empty()) return bad("empty item in '" + text + "' (two commas, or a comma at an end)");
    // Only the first '=' splits, so a value may contain another: "label=a=b" has the value "a=b".
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return bad("'" + item + "' is not key=value");
    const std::string key = trim(item.substr(0, eq));
    const std::string value = trim(item.substr(eq + 1));
    if (key.empty()) return bad("'" + item + "' has no key");
    if (!seen.insert(key).second) return bad(key + " is given twice");

    auto share = [&](double& field) {
      double d;
      if (!readNumber(value, d) || d < 0.0 || d > 1.0)
        return bad(key + " must be a number from 0 to 1, got '" + value + "'");
      field = d;
      return true;
    };
    auto seconds = [&](double& field) {
      double d;
      if (!readNumber(value, d) || d < 0.0) return bad(key + " must be seconds, 0 or more, got '" + value + "'");
      field = d;
      return true;
    };
    auto flag = [&](bool& field) {
      if (value == "1" || value == "true") field = true;
      else if (value == "0" || value == "false") field = false;
      else return bad(key + " must be 0 or 1, got '" + value + "'");
      return true;
    };

    bool ok = true;
    if (key == "fill") ok = share(s.fill);
    else if (key == "latency") ok = seconds(s.latencySeconds);
    else if (key == "init") ok = seconds(s.initSeconds);
    else if (key == "loadfail") ok = share(s.loadFail);
    else if (key == "displayfail") ok = share(s.displayFail);
    else if (key == "watch") ok = share(s.watch);
    else if (key == "duration") ok = seconds(s.durationSeconds);
    else if (key == "closedelay") ok = seconds(s.closeDelaySeconds);
    else if (key == "bannerrefresh") ok = seconds(s.bannerRefreshSeconds);
    else if (key == "dupreward") ok = flag(s.duplicateReward);
    else if (key == "loadscript") {
      // An empty value passes this loop and clears the script, which leaves every load to the
      // chances.
      for (char c : value) {
        if (c != 'F' && c != 'N' && c != 'S')
          return bad("loadscript takes the letters F (failed), N (no fill) and S (success), got '" + value + "'");
      }
      s.loadScript = value;
    } else if (key == "order") {
      if (value == "reward-close") s.order = RewardOrder::RewardThenClose;
      else if (value == "close-reward") s.order = RewardOrder::CloseThenReward;
      else if (value == "same-tick") s.order = RewardOrder::SameTick;
      else return bad("order must be reward-close, close-reward or same-tick, got '" + value + "'");
    } else if (key == "late") {
      // A trailing 'f' selects frames. Each form zeroes the other, so the later reader never finds
      // both set by this key: late=3f gives 3 frames and 0 s.
      if (!value.empty() && value.back() == 'f') {
        int frames;
        if (!readInt(value.substr(0, value.size() - 1), frames) || frames < 0 || frames > 1000000)
          return bad("late must be seconds (late=0.5) or frames (late=3f), got '" + value + "'");
        s.lateFrames = frames;
        s.lateSeconds = 0.0;
      } else {
        // The 's' is optional: late=0.5 and late=0.5s both give 0.5.
        const std::string v = !value.empty() && value.back() == 's' ? value.substr(0, value.size() - 1) : value;
        double d;
        if (!readNumber(v, d) || d < 0.0)
          return bad("late must be seconds (late=0.5) or frames (late=3f), got '" + value + "'");
        s.lateSeconds = d;
        s.lateFrames = 0;
      }
    } else if (key == "label") {
      if (value.empty()) return bad("label must not be empty");
      s.rewardLabel = value;
    } else if (key == "amount") {
      int a;
      if (!readInt(value, a) || a < 0) return bad("amount must be a whole number, 0 or more, got '" + value + "'");
      s.rewardAmount = a;
    } else {
      return bad("unknown key '" + key + "' (keys: " + kKeys + ")");
    }
    // The helper that returned false has already filled `error`.
    if (!ok) return false;
  }
  out = s;
  error.clear();
  return true;
}

std::string AdSimSettings::toString() const {
  std::string late = lateFrames > 0 ? std::to_string(lateFrames) + "f" : number(lateSeconds);
  return "fill=" + number(fill) + ",latency=" + number(latencySeconds) + ",init=" + number(initSeconds) +
         ",loadfail=" + number(loadFail) + (loadScript.empty() ? "" : ",loadscript=" + loadScript) +
         ",displayfail=" + number(displayFail) + ",watch=" + number(watch) + ",order=" + bv::toString(order) +
         ",dupreward=" + (duplicateReward ? "1" : "0") + ",late=" + late + ",duration=" + number(durationSeconds) +
         ",closedelay=" + number(closeDelaySeconds) + ",bannerrefresh=" + number(bannerRefreshSeconds) +
         ",label=" + rewardLabel + ",amount=" + std::to_string(rewardAmount);
}

}  // namespace bv
