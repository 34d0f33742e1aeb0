/*
 * Counts and logs every request, then queues the callback with the current status unless log-only
 * mode is on.
 */
#include "engine/sdk/SimAttribution.h"

#include <string>

#include "engine/sdk/SdkHandlerList.h"

namespace bv {

void SimAttribution::requestTrackingAuthorization(std::function<void(int)> done, AliveFn alive) {
  ++requests_;
  // Here `done` is dropped uncalled, so a caller must not wait for it.
  if (logOnly_) {
    log_.line("attribution: tracking authorisation is not requested on this platform");
    return;
  }
  log_.line("attribution: tracking authorisation requested, status " + std::to_string(status_));
  postIfAlive(queue_, std::move(alive), std::move(done), status_);
}

}  // namespace bv
