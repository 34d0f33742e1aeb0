/*
 * Plays an ad service on simulated time: requests change a unit's state and schedule timers, and
 * advance() moves the clock and runs the timers that are due, which emit the events. Events are
 * posted to the main queue, so handlers run only when it is drained. A full-screen unit goes from
 * Idle through Loading to Ready, and back to Idle when shown. A Session shared by the timers of
 * one showing records whether the reward was earned and the ad closed. Loads asked before
 * initialisation wait until its outcome is known.
 */
#include "engine/sdk/SimAdMediation.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace {

const char* const kNetwork = "SimNetwork";
constexpr double kFullscreenRevenue = 0.002;  // dollars per impression
constexpr double kBannerRevenue = 0.0004;
constexpr double kMinBannerRefresh = 1.0;  // s; keeps a huge frame from looping on refreshes
constexpr double kDueSlack = 1e-9;         // s; float frame times add up a hair short

AdEventKind kindFor(AdFormat f, AdEventKind interstitial, AdEventKind rewarded) {
  return f == AdFormat::Interstitial ? interstitial : rewarded;
}

}  // namespace

SimAdMediation::SimAdMediation(MainQueue& queue, ILog& log, AdSimSettings settings, uint64_t seed)
    : queue_(queue), log_(log), settings_(std::move(settings)), rng_(seed) {}

// --- time -------------------------------------------------------------------

void SimAdMediation::at(double due, std::function<void()> run) {
  timers_.push_back(Timer{due, 0, seq_++, std::move(run)});
}

// Adds a frame condition to the due time. A call with 1 in frame 10 gives minFrame 11, so the
// action cannot run in the same advance(), however often its loop comes round.
void SimAdMediation::afterFrames(uint64_t frames, std::function<void()> run) {
  timers_.push_back(Timer{t0(), frame_ + frames, seq_++, std::move(run)});
}

void SimAdMediation::advance(float realSeconds) {
  // A zero, negative or non-finite frame time adds nothing to the clock, but the frame is still
  // counted and due timers still run.
  const double dt = std::isfinite(realSeconds) && realSeconds > 0.0f ? realSeconds : 0.0;
  now_ += dt;
  ++frame_;
  // Run what is due, earliest first; an action may schedule more, due now or later.
  for (;;) {
    // Each pass scans the whole list again, since the last action may have added a timer. Equal
    // due times run in the order of scheduling: with closedelay=0 the end of an ad and its close
    // fall together, and the end, scheduled first, goes first.
    size_t best = timers_.size();
    for (size_t i = 0; i < timers_.size(); ++i) {
      const Timer& t = timers_[i];
      if (t.due > now_ + kDueSlack || t.minFrame > frame_) continue;
      if (best == timers_.size() || t.due < timers_[best].due ||
          (t.due == timers_[best].due && t.seq < timers_[best].seq))
        best = i;
    }
    if (best == timers_.size()) break;
    // Moved out and erased before it runs, because the action may push into timers_ and move its
    // storage.
    Timer t = std::move(timers_[best]);
    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(best));
    inTimer_ = true;
    // kDueSlack can admit a timer due slightly after now_; the min keeps the recorded time from
    // passing the clock.
    timerTime_ = std::min(t.due, now_);
    t.run();
    inTimer_ = false;
  }
}

// A chance of 0 or 1 is decided without drawing from rng_, so changing a setting from 0 to a
// fraction also shifts the draws that follow.
bool SimAdMediation::chance(double p) {
  if (p <= 0.0) return false;
  if (p >= 1.0) return true;
  // 53 random bits as a double in [0, 1): the same on every standard library.
  const double u = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
  return u < p;
}

void SimAdMediation::emit(AdEventKind kind, const std::string& id, const std::string& placement, double revenue,
                          AdError error, AdReward reward) {
  AdEvent e;
  e.kind = kind;
  e.adUnitId = id;
  e.info.networkName = kNetwork;
  e.info.placement = placement;
  e.info.revenue = revenue;
  e.error = std::move(error);
  e.reward = std::move(reward);
  // The kind's value is the index into handlers_, as in addHandler().
  handlers_[static_cast<size_t>(kind)].post(queue_, e);
}

// --- set-up -----------------------------------------------------------------

void SimAdMediation::setSdkKey(const std::string& key) { sdkKey_ = key; }

void SimAdMediation::initialize() {
  // Later calls are ignored even after a failure, so a key set afterwards does not start the
  // service.
  if (init_ != InitState::NotStarted) return;
  // Loads asked before this wait for the outcome; without a key they fail.
  auto startWaitingLoads = [this] {
    // After a failed start these loads still take the usual latency, then end as NotInitialized in
    // resolveLoad().
    for (auto& [key, unit] : units_) {
      if (!unit.waitingForInit) continue;
      unit.waitingForInit = false;
      scheduleResolve(key.first, key.second);
    }
  };
  if (sdkKey_.empty()) {
    init_ = InitState::Failed;
    log_.line("ad mediation: initialise without an SDK key; no ad will load");
    startWaitingLoads();
    return;
  }
  init_ = InitState::Pending;
  at(t0() + settings_.initSeconds, [this, startWaitingLoads] {
    init_ = InitState::Done;
    // Posted before the waiting loads are scheduled, so the game hears of the initialisation
    // before their results.
    initHandlers_.post(queue_);
    startWaitingLoads();
  });
}

bool SimAdMediation::isInitialized() const { return init_ == InitState::Done; }

void SimAdMediation::addInitializedHandler(std::function<void()> handler, AliveFn alive) {
  initHandlers_.add(std::move(handler), std::move(alive));
}

void SimAdMediation::addHandler(AdEventKind kind, AdEventHandler handler, AliveFn alive) {
  const auto i = static_cast<size_t>(kind);
  if (i >= handlers_.size()) return;
  handlers_[i].add(std::move(handler), std::move(alive));
}

// Counting asks the liveness predicates and drops dead handlers, which is why this is not const.
size_t SimAdMediation::handlerCount() {
  size_t n = initHandlers_.size();
  for (auto& h : handlers_) n += h.size();
  return n;
}

// --- loading ----------------------------------------------------------------

const SimAdMediation::Unit* SimAdMediation::findUnit(AdFormat format, const std::string& id) const {
  // find() rather than [], so that asking about a unit never creates it; createBanner() relies on
  // this to recognise a new one.
  const auto it = units_.find(UnitKey{format, id});
  return it == units_.end() ? nullptr : &it->second;
}

int SimAdMediation::loadsStarted(AdFormat format, const std::string& adUnitId) const {
  const Unit* u = findUnit(format, adUnitId);
  return u ? u->loadsStarted : 0;
}

bool SimAdMediation::isInterstitialReady(const std::string& adUnitId) const {
  const Unit* u = findUnit(AdFormat::Interstitial, adUnitId);
  return u && u->state == UnitState::Ready;
}

bool SimAdMediation::isRewardedReady(const std::string& adUnitId) const {
  const Unit* u = findUnit(AdFormat::Rewarded, adUnitId);
  return u && u->state == UnitState::Ready;
}

void SimAdMediation::loadInterstitial(const std::string& adUnitId) { load(AdFormat::Interstitial, adUnitId); }
void SimAdMediation::loadRewarded(const std::string& adUnitId) { load(AdFormat::Rewarded, adUnitId); }

void SimAdMediation::load(AdFormat format, const std::string& id) {
  const AdEventKind failed = format == AdFormat::Banner
                                 ? AdEventKind::BannerLoadFailed
                                 : kindFor(format, AdEventKind::InterstitialLoadFailed, AdEventKind::RewardedLoadFailed);
  if (id.empty()) {
    // Reported through a timer, so the failure arrives by way of advance() like other results, and
    // no unit is made for the empty id.
    at(t0(), [this, failed] { emit(failed, "", {}, 0.0, {AdErrorCode::InvalidAdUnit, "empty ad unit id"}); });
    return;
  }
  Unit& u = units_[UnitKey{format, id}];
  // Such a call is dropped without an event and does not count in loadsStarted.
  if (u.state != UnitState::Idle) return;  // already loading, or loaded
  u.state = UnitState::Loading;
  ++u.loadsStarted;
  if (init_ == InitState::NotStarted || init_ == InitState::Pending) {
    u.waitingForInit = true;  // starts when initialisation completes
    return;
  }
  // Also reached after a failed initialisation; resolveLoad() then turns the load into a failure.
  scheduleResolve(format, id);
}

void SimAdMediation::scheduleResolve(AdFormat format, const std::string& id) {
  at(t0() + settings_.latencySeconds, [this, format, id] { resolveLoad(format, id); });
}

void SimAdMediation::resolveLoad(AdFormat format, const std::string& id) {
  const auto it = units_.find(UnitKey{format, id});
  if (it == units_.end() || it->second.state != UnitState::Loading) return;
  Unit& u = it->second;

  // Initialisation is checked first, then the unit's script, then the chances. Fill applies only
  // to loads that passed loadFail: with loadfail=0.1 and fill=0.8 a load fails with 0.1, finds
  // nothing with 0.9 * 0.2 = 0.18 and succeeds with 0.72.
  char outcome = 'S';
  AdError error;
  if (init_ != InitState::Done) {
    outcome = 'F';
    error = {AdErrorCode::NotInitialized, "the SDK is not initialised"};
  } else if (u.scriptPos < settings_.loadScript.size()) {
    // The position belongs to the unit, so each unit plays the script from its start: with "FS"
    // its first load fails and its second succeeds. A load without initialisation uses up no
    // letter.
    outcome = settings_.loadScript[u.scriptPos++];
  } else if (chance(settings_.loadFail)) {
    outcome = 'F';
  } else if (!chance(settings_.fill)) {
    outcome = 'N';
  }
  if (outcome == 'F' && error.code == AdErrorCode::None) error = {AdErrorCode::LoadFailed, "network error"};
  if (outcome == 'N') error = {AdErrorCode::NoFill, "no fill"};

  if (format == AdFormat::Banner) {
    // Banners reload by themselves: a refresh after a success, a retry after a failure.
    u.state = UnitState::Idle;
    if (outcome == 'S') {
      u.banner.loaded = true;
      emit(AdEventKind::BannerLoaded, id, {}, 0.0);
      emit(AdEventKind::BannerRevenuePaid, id, {}, kBannerRevenue);
    } else {
      // banner.loaded is left alone, so a banner that loaded once stays up and clickable when a
      // refresh fails.
      emit(AdEventKind::BannerLoadFailed, id, {}, 0.0, error);
    }
    // With bannerrefresh=0 neither refresh nor retry follows. An interval of 0.2 is raised to 1 s.
    // The unit is already Idle here, otherwise load() would ignore the reload.
    if (settings_.bannerRefreshSeconds > 0.0 && init_ == InitState::Done) {
      const double every = std::max(settings_.bannerRefreshSeconds, kMinBannerRefresh);
      at(t0() + every, [this, id] { load(AdFormat::Banner, id); });
    }
    return;
  }

  if (outcome == 'S') {
    u.state = UnitState::Ready;
    emit(kindFor(format, AdEventKind::InterstitialLoaded, AdEventKind::RewardedLoaded), id);
  } else {
    u.state = UnitState::Idle;
    emit(kindFor(format, AdEventKind::InterstitialLoadFailed, AdEventKind::RewardedLoadFailed), id, {}, 0.0, error);
  }
}

// --- showing ----------------------------------------------------------------

void SimAdMediation::showInterstitial(const std::string& adUnitId, const std::string& placement,
                                      const std::string& /*customData*/) {
  show(AdFormat::Interstitial, adUnitId, placement);
}

void SimAdMediation::showRewarded(const std::string& adUnitId, const std::string& placement,
                                  const std::string& /*customData*/) {
  show(AdFormat::Rewarded, adUnitId, placement);
}

void SimAdMediation::show(AdFormat format, const std::string& id, const std::string& placement) {
  const AdEventKind displayFailed =
      kindFor(format, AdEventKind::InterstitialDisplayFailed, AdEventKind::RewardedDisplayFailed);
  auto refuse = [&](AdErrorCode code, const char* message) {
    at(t0(), [this, displayFailed, id, placement, code, message] {
      emit(displayFailed, id, placement, 0.0, {code, message});
    });
  };
  const auto it = units_.find(UnitKey{format, id});
  if (it == units_.end() || it->second.state != UnitState::Ready) return refuse(AdErrorCode::NotReady, "no ad loaded");
  if (showing_) return refuse(AdErrorCode::AlreadyShowing, "another ad is showing");

  // Placed after the AlreadyShowing check and before the display draw: an ad refused because
  // another is on screen stays loaded, while one that fails to display is spent.
  it->second.state = UnitState::Idle;  // a shown ad is used up
  if (chance(settings_.displayFail)) return refuse(AdErrorCode::DisplayFailed, "the ad could not be shown");

  // The timers hold the session by shared pointer, so it outlives showing_ until the last of them,
  // such as a late reward, has run.
  auto s = std::make_shared<Session>();
  s->format = format;
  s->adUnitId = id;
  s->placement = placement;
  const double start = t0();
  s->endAt = start + settings_.durationSeconds;
  showing_ = s;

  // Scheduled before the end and the close, so Displayed still comes first with duration=0.
  at(start, [this, s] {
    emit(kindFor(s->format, AdEventKind::InterstitialDisplayed, AdEventKind::RewardedDisplayed), s->adUnitId,
         s->placement);
    if (s->format == AdFormat::Rewarded)
      emit(AdEventKind::RewardedRevenuePaid, s->adUnitId, s->placement, kFullscreenRevenue);
  });
  // The viewer's choice is drawn at the start. With duration=5 and closedelay=1 a full watch ends
  // after 5 s and closes after 6 s; a viewer who leaves closes after 2.5 s, and endOfAd() is never
  // scheduled, so nothing is earned.
  if (chance(settings_.watch)) {
    at(s->endAt, [this, s] { endOfAd(s); });
    at(s->endAt + settings_.closeDelaySeconds, [this, s] { close(s); });
  } else {
    at(start + settings_.durationSeconds * 0.5, [this, s] { close(s); });
  }
}

std::optional<AdShowing> SimAdMediation::showing() const {
  if (!showing_) return std::nullopt;
  AdShowing a;
  a.format = showing_->format;
  a.adUnitId = showing_->adUnitId;
  a.placement = showing_->placement;
  // Between the end of the ad and its close the difference is negative, hence the clamp to 0.
  a.secondsRemaining = static_cast<float>(std::max(0.0, showing_->endAt - now_));
  a.closeButton = true;
  a.rewardEarned = showing_->earned;
  return a;
}

// A close that came first wins and nothing is earned. For orders other than RewardThenClose the
// reward waits for close().
void SimAdMediation::endOfAd(const SessionPtr& s) {
  if (s->closed) return;
  s->earned = true;
  if (s->format == AdFormat::Rewarded && settings_.order == RewardOrder::RewardThenClose) deliverReward(s);
}

void SimAdMediation::close(const SessionPtr& s) {
  // Both closeNow() and the scheduled close can reach the same session; only the first may send
  // Hidden.
  if (s->closed) return;
  s->closed = true;
  // After closeNow() another ad may already be showing, and this must not clear it.
  if (showing_ == s) showing_.reset();
  const AdEventKind hidden = kindFor(s->format, AdEventKind::InterstitialHidden, AdEventKind::RewardedHidden);
  if (s->format != AdFormat::Rewarded || !s->earned) {
    emit(hidden, s->adUnitId, s->placement);
    return;
  }
  switch (settings_.order) {
    case RewardOrder::RewardThenClose:  // the reward went out at the end of the ad
      emit(hidden, s->adUnitId, s->placement);
      break;
    case RewardOrder::CloseThenReward:
      emit(hidden, s->adUnitId, s->placement);
      // A late setting counts from that next frame, on top of it.
      afterFrames(1, [this, s] { deliverReward(s); });
      break;
    case RewardOrder::SameTick:
      // With a late setting this only schedules the reward, so Hidden then comes first even in
      // this order.
      deliverReward(s);
      emit(hidden, s->adUnitId, s->placement);
      break;
  }
}

// Closing after the ad's end finds the session already earned, so close() still treats the reward
// as due.
void SimAdMediation::closeNow() {
  if (!showing_) return;
  SessionPtr s = showing_;
  showing_.reset();  // off the screen at once; the event follows at the next advance
  // Due now, so it runs before the ad's end could mark the reward earned.
  at(t0(), [this, s] { close(s); });
}

void SimAdMediation::deliverReward(const SessionPtr& s) {
  // Frames take precedence if both delays are set.
  if (settings_.lateFrames > 0) {
    afterFrames(static_cast<uint64_t>(settings_.lateFrames), [this, s] { emitReward(s, true); });
  } else if (settings_.lateSeconds > 0.0) {
    at(t0() + settings_.lateSeconds, [this, s] { emitReward(s, true); });
  } else {
    emitReward(s, true);
  }
}

void SimAdMediation::emitReward(const SessionPtr& s, bool mayRepeat) {
  emit(AdEventKind::RewardedReceivedReward, s->adUnitId, s->placement, 0.0, {},
       {settings_.rewardLabel, settings_.rewardAmount});
  // The repeat passes false, which ends the chain after one duplicate. It follows the actual
  // reward event by a frame, so a late setting moves both.
  if (mayRepeat && settings_.duplicateReward) afterFrames(1, [this, s] { emitReward(s, false); });
}

void SimAdMediation::clickShowing() {
  if (!showing_) return;
  // Captured so that the click names this ad even if it has closed before the timer runs.
  SessionPtr s = showing_;
  at(t0(), [this, s] {
    emit(kindFor(s->format, AdEventKind::InterstitialClicked, AdEventKind::RewardedClicked), s->adUnitId,
         s->placement);
  });
}

// --- banners ----------------------------------------------------------------

void SimAdMediation::createBanner(const std::string& adUnitId, BannerPosition position) {
  // Looked up before the [] below creates the unit. A second call for the same id only moves the
  // banner, since its reloads run on their own timer. An empty id never gets a unit, so each such
  // call reports a failure through load().
  const bool isNew = !findUnit(AdFormat::Banner, adUnitId);
  if (!adUnitId.empty()) units_[UnitKey{AdFormat::Banner, adUnitId}].banner.position = position;
  if (isNew) load(AdFormat::Banner, adUnitId);
}

std::optional<BannerState> SimAdMediation::banner(const std::string& adUnitId) const {
  const Unit* u = findUnit(AdFormat::Banner, adUnitId);
  if (!u) return std::nullopt;
  return u->banner;
}

void SimAdMediation::clickBanner(const std::string& adUnitId) {
  const Unit* u = findUnit(AdFormat::Banner, adUnitId);
  if (!u || !u->banner.loaded) return;
  at(t0(), [this, adUnitId] { emit(AdEventKind::BannerClicked, adUnitId); });
}

void SimAdMediation::expandBanner(const std::string& adUnitId) {
  const auto it = units_.find(UnitKey{AdFormat::Banner, adUnitId});
  if (it == units_.end() || !it->second.banner.loaded || it->second.banner.expanded) return;
  // The state changes at once and the event follows from the timer; expanding again before a
  // collapse sends nothing.
  it->second.banner.expanded = true;
  at(t0(), [this, adUnitId] { emit(AdEventKind::BannerExpanded, adUnitId); });
}

void SimAdMediation::collapseBanner(const std::string& adUnitId) {
  const auto it = units_.find(UnitKey{AdFormat::Banner, adUnitId});
  // Checking expanded is enough, because expandBanner() sets it only on a loaded banner.
  if (it == units_.end() || !it->second.banner.expanded) return;
  it->second.banner.expanded = false;
  at(t0(), [this, adUnitId] { emit(AdEventKind::BannerCollapsed, adUnitId); });
}

}  // namespace bv
