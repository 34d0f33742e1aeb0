/*
 * Holds notification channels and scheduled notifications in memory and mirrors them to a JSON
 * file. The constructor loads the file, and later changes to either list rewrite it whole through
 * save(). A channel must be registered before schedule() accepts a notification for it. The
 * toJson() functions and their reading counterparts form pairs that must agree on keys and types,
 * or a saved file will be rejected at the next start.
 */
#include "engine/sdk/SimNotifications.h"

#include <climits>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace bv {

namespace {

using Json = nlohmann::ordered_json;

// Enums are stored as their integer values, so renumbering an enumerator changes the meaning of
// files already written.
Json toJson(const NotificationChannel& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["description"] = c.description;
  j["importance"] = static_cast<int>(c.importance);
  j["canBypassDnd"] = c.canBypassDnd;
  j["canShowBadge"] = c.canShowBadge;
  j["enableLights"] = c.enableLights;
  j["enableVibration"] = c.enableVibration;
  j["vibrationPattern"] = c.vibrationPattern;
  j["lockScreenVisibility"] = static_cast<int>(c.lockScreenVisibility);
  return j;
}

// at() throws on a missing key and get() on a wrong type; load() catches both. A newly required
// key therefore makes older files count as damaged unless it is given a default here.
NotificationChannel channelFrom(const Json& j) {
  NotificationChannel c;
  c.id = j.at("id").get<std::string>();
  c.name = j.at("name").get<std::string>();
  c.description = j.at("description").get<std::string>();
  c.importance = static_cast<NotificationImportance>(j.at("importance").get<int>());
  c.canBypassDnd = j.at("canBypassDnd").get<bool>();
  c.canShowBadge = j.at("canShowBadge").get<bool>();
  c.enableLights = j.at("enableLights").get<bool>();
  c.enableVibration = j.at("enableVibration").get<bool>();
  c.vibrationPattern = j.at("vibrationPattern").get<std::vector<int64_t>>();
  c.lockScreenVisibility = static_cast<LockScreenVisibility>(j.at("lockScreenVisibility").get<int>());
  return c;
}

Json toJson(const ScheduledNotification& s) {
  const Notification& n = s.notification;
  Json j = Json::object();
  j["id"] = s.id;
  j["channel"] = s.channelId;
  j["title"] = n.title;
  j["text"] = n.text;
  j["fireTime"] = toIsoText(n.fireTime);
  // Stored apart from the time text, because scheduledFrom() accepts only a local time with no
  // zone suffix.
  j["utcOffset"] = n.fireTime.utcOffsetSeconds;
  j["smallIcon"] = n.smallIcon;
  j["largeIcon"] = n.largeIcon;
  j["repeatIntervalSeconds"] = n.repeatIntervalSeconds;
  j["autoCancel"] = n.autoCancel;
  j["group"] = n.group;
  j["groupSummary"] = n.groupSummary;
  j["number"] = n.number;
  j["intentData"] = n.intentData;
  return j;
}

ScheduledNotification scheduledFrom(const Json& j) {
  ScheduledNotification s;
  s.id = j.at("id").get<int>();
  s.channelId = j.at("channel").get<std::string>();
  Notification& n = s.notification;
  n.title = j.at("title").get<std::string>();
  n.text = j.at("text").get<std::string>();
  const std::string when = j.at("fireTime").get<std::string>();
  int y, mo, d, h, mi, sec;
  char tail;
  // The extra %c detects trailing text. "2030-05-01T08:30:00" converts six fields and passes; the
  // same text with a "Z" converts seven, and a cut-off one fewer than six, so both are refused.
  if (std::sscanf(when.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail) != 6)
    throw std::runtime_error("fire time \"" + when + "\" is not YYYY-MM-DDTHH:MM:SS");
  const auto t = makeLocalDateTime(y, mo, d, h, mi, sec, j.at("utcOffset").get<int32_t>());
  // The pattern above checks shape only, so a month of 13 gets this far; an empty result rejects
  // it.
  if (!t) throw std::runtime_error("fire time \"" + when + "\" is not a date");
  n.fireTime = *t;
  n.smallIcon = j.at("smallIcon").get<std::string>();
  n.largeIcon = j.at("largeIcon").get<std::string>();
  n.repeatIntervalSeconds = j.at("repeatIntervalSeconds").get<int64_t>();
  n.autoCancel = j.at("autoCancel").get<bool>();
  n.group = j.at("group").get<std::string>();
  n.groupSummary = j.at("groupSummary").get<bool>();
  n.number = j.at("number").get<int>();
  n.intentData = j.at("intentData").get<std::string>();
  return s;
}

}  // namespace

SimNotifications::SimNotifications(MainQueue& queue, ILog& log, const std::string& dataDir)
    : queue_(queue), log_(log), file_(dataDir, kFileName, log, "notifications") {
  load();
}

void SimNotifications::load() {
  std::string error;
  const auto text = file_.read(error);
  if (!error.empty()) {
    log_.line("notifications: " + error + "; keeping notifications in memory");
    file_.disable();
    return;
  }
  if (!text) return;
  // Filled separately and moved into the members only when everything has parsed, so a damaged
  // file never leaves a partial list.
  std::vector<NotificationChannel> channels;
  std::vector<ScheduledNotification> scheduled;
  std::string problem;
  try {
    const Json j = Json::parse(*text);
    for (const auto& c : j.at("channels")) channels.push_back(channelFrom(c));
    for (const auto& s : j.at("scheduled")) scheduled.push_back(scheduledFrom(s));
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (problem.empty()) {
    channels_ = std::move(channels);
    scheduled_ = std::move(scheduled);
    for (const auto& s : scheduled_) {
      // The next id is not saved, so it is worked out from the loaded ones: after id 7 it is at
      // least 8. INT_MAX goes to 1, since adding one would overflow.
      if (s.id >= nextId_) nextId_ = s.id == INT_MAX ? 1 : s.id + 1;
    }
    return;
  }
  const std::string aside = file_.moveAside();
  log_.line("notifications: " + file_.path() + " is damaged (" + problem + ")" +
            (aside.empty() ? "; left as it is, notifications kept in memory"
                           : "; moved to " + aside + ", starting with none"));
}

void SimNotifications::save() {
  Json j = Json::object();
  j["version"] = 1;
  j["channels"] = Json::array();
  for (const auto& c : channels_) j["channels"].push_back(toJson(c));
  j["scheduled"] = Json::array();
  for (const auto& s : scheduled_) j["scheduled"].push_back(toJson(s));
  file_.replace(j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

// The pointer refers to an element of channels_, so do not keep it across registerChannel(), which
// may overwrite or move that element.
const NotificationChannel* SimNotifications::channel(const std::string& id) const {
  for (const auto& c : channels_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void SimNotifications::registerChannel(const NotificationChannel& c) {
  if (c.id.empty()) {
    log_.line("notifications: a channel needs an id; not registered");
    return;
  }
  bool replaced = false;
  // A known id is overwritten in place. Scheduled notifications name their channel by id, so they
  // pick up the new settings without being touched.
  for (auto& existing : channels_) {
    if (existing.id == c.id) {
      existing = c;
      replaced = true;
    }
  }
  if (!replaced) channels_.push_back(c);
  save();
}

int SimNotifications::schedule(const Notification& n, const std::string& channelId) {
  // Both refusals return -1 before an id is taken or the file is written.
  if (!channel(channelId)) {
    log_.line("notifications: channel \"" + channelId + "\" is not registered; \"" + n.title + "\" not scheduled");
    return -1;
  }
  if (!isValid(n.fireTime)) {
    log_.line("notifications: \"" + n.title + "\" has an invalid fire time; not scheduled");
    return -1;
  }
  // Ids stay unique among what is scheduled, even after wrapping around.
  auto inUse = [this](int id) {
    for (const auto& s : scheduled_) {
      if (s.id == id) return true;
    }
    return false;
  };
  while (inUse(nextId_)) nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
  const int id = nextId_;
  nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
  scheduled_.push_back({id, channelId, n});
  save();
  return id;
}

void SimNotifications::cancelAll() {
  ++cancelCalls_;
  // The call is counted even when nothing is scheduled, but the file is rewritten only if
  // something was removed. Channels and nextId_ are kept.
  if (scheduled_.empty()) return;
  scheduled_.clear();
  save();
}

}  // namespace bv
