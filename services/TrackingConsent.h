// Asks the attribution SDK, once on start, to request the user's tracking
// authorisation. The answer is not used.
#pragma once

#include "core/Component.h"

namespace bv {

class TrackingConsent : public Comp<TrackingConsent> {
 public:
  void onStart() override;
};

}  // namespace bv
