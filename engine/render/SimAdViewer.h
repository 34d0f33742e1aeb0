// AdViewer over the simulated ad mediation SDK (engine/sdk/SimAdMediation).
#pragma once

#include "engine/render/AdViewer.h"

namespace bv {

class SimAdMediation;

class SimAdViewer final : public AdViewer {
 public:
  explicit SimAdViewer(SimAdMediation& ads) : ads_(ads) {}
  bool showing(AdOnScreen& out) const override;
  void closeNow() override;
  void clickAd() override;

 private:
  SimAdMediation& ads_;
};

}  // namespace bv
