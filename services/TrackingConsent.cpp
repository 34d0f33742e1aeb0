/*
 * Passes an empty callback with a Ref-based liveness check, so the answer changes nothing here.
 */
#include "services/TrackingConsent.h"

#include "core/World.h"
#include "core/sdk/IAttribution.h"

namespace bv {

void TrackingConsent::onStart() {
  if (IAttribution* a = world().services().attribution)
    a->requestTrackingAuthorization([](int /*status*/) {}, [r = Ref<TrackingConsent>(this)] { return bool(r); });
}

}  // namespace bv
