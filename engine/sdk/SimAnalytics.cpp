/*
 * Builds one JSON object per recorded call and passes its text to write(), which keeps it in
 * memory and appends it to the data file. Recording does not depend on initialize() having run.
 * Impressions take a separate route: reportImpression() posts them through the main queue to the
 * registered handlers and writes no line.
 */
#include "engine/sdk/SimAnalytics.h"

#include <nlohmann/json.hpp>

namespace bv {

namespace {

// The indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so an
// event cannot span two lines.
std::string dump(const nlohmann::ordered_json& j) {
  // Invalid UTF-8 is replaced, never thrown on.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

SimAnalytics::SimAnalytics(MainQueue& queue, ILog& log, const std::string& dataDir)
    : queue_(queue), file_(dataDir, kFileName, log, "analytics") {}

void SimAnalytics::write(const std::string& line) {
  lines_.push_back(line);
  file_.appendLine(line);
}

void SimAnalytics::initialize() {
  // A repeated call returns here, so the line appears once per object.
  if (initialized_) return;
  initialized_ = true;
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["event"] = "initialize";
  write(dump(j));
}

void SimAnalytics::progressionEvent(ProgressionStatus status, const std::string& name, int value) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["event"] = "progression";
  j["status"] = toString(status);
  j["name"] = name;
  j["value"] = value;
  write(dump(j));
}

void SimAnalytics::adEvent(AnalyticsAdAction action, AnalyticsAdType type, const std::string& network,
                           const std::string& placement) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["event"] = "ad";
  j["action"] = toString(action);
  j["adType"] = toString(type);
  j["network"] = network;
  j["placement"] = placement;
  write(dump(j));
}

void SimAnalytics::addImpressionHandler(std::function<void(const AdImpression&)> handler, AliveFn alive) {
  impressionHandlers_.add(std::move(handler), std::move(alive));
}

void SimAnalytics::reportImpression(const AdImpression& impression) {
  impressionHandlers_.post(queue_, impression);
}

}  // namespace bv
