// A simulated analytics SDK that writes every event as one JSON line to
// analytics.jsonl in the data directory (appended; a line per event) and
// keeps the lines in memory for tests. Text that is not valid UTF-8 is
// written with replacement characters rather than refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/sdk/IAnalytics.h"
#include "core/sdk/ILog.h"
#include "engine/sdk/DataFile.h"
#include "engine/sdk/SdkHandlerList.h"

namespace bv {

class SimAnalytics final : public IAnalytics {
 public:
  // `dataDir` empty: memory only.
  SimAnalytics(MainQueue& queue, ILog& log, const std::string& dataDir);

  void initialize() override;
  void progressionEvent(ProgressionStatus status, const std::string& name, int value) override;
  void adEvent(AnalyticsAdAction action, AnalyticsAdType type, const std::string& network,
               const std::string& placement) override;
  void addImpressionHandler(std::function<void(const AdImpression&)> handler, AliveFn alive) override;

  bool initialized() const { return initialized_; }
  // The JSON lines of this process, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  // Impression data as another ad network would forward it.
  void reportImpression(const AdImpression& impression);
  size_t impressionHandlerCount() { return impressionHandlers_.size(); }

  static constexpr const char* kFileName = "analytics.jsonl";

 private:
  void write(const std::string& line);

  MainQueue& queue_;
  DataFile file_;
  bool initialized_ = false;
  std::vector<std::string> lines_;
  SdkHandlerList<const AdImpression&> impressionHandlers_;
};

}  // namespace bv
