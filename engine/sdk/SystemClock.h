// The machine's real local date and time, with the time-zone rules of the
// process (TZ, /etc/localtime).
#pragma once

#include "core/sdk/IClock.h"

namespace bv {

class SystemClock final : public IClock {
 public:
  LocalDateTime now() const override;
  int32_t utcOffsetAt(int64_t utcSeconds) const override;
};

}  // namespace bv
