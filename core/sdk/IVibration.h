// Device vibration: one short buzz per call.
#pragma once

namespace bv {

class IVibration {
 public:
  virtual ~IVibration() = default;
  virtual void vibrate() = 0;
};

}  // namespace bv
