/*
 * Builds the simulated SDKs around one shared queue and, for those that write messages, one shared
 * log.
 */
#include "engine/sdk/SdkSet.h"

namespace bv {

namespace {

std::unique_ptr<StdLog> makeLog(const SdkSetOptions& o) {
  if (!o.logTo) return std::make_unique<StdLog>();  // keeps lines, writes nowhere
  return std::make_unique<StdLog>(*o.logTo, o.keepLogLines);
}

}  // namespace

// Members are initialised in the order the header declares them, so log_ must stay declared before
// the simulators that take *log_.
SdkSet::SdkSet(const std::string& dataDir, MainQueue& queue, const SdkSetOptions& options)
    : options_(options),
      log_(makeLog(options)),
      leaderboard_(queue, *log_, dataDir),
      analytics_(queue, *log_, dataDir),
      ads_(queue, *log_, options.ads, options.adSeed),
      social_(queue, *log_),
      storeReview_(queue, *log_),
      attribution_(queue, *log_),
      notifications_(queue, *log_, dataDir),
      vibration_(queue),
      simCapture_(queue, *log_) {}

}  // namespace bv
