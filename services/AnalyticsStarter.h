// Marks the analytics set-up in the scene. It does nothing itself: the
// stage manager initialises the analytics SDK and reports level clears, the
// ad manager reports shown ads.
#pragma once

#include "core/Component.h"

namespace bv {

class AnalyticsStarter : public Comp<AnalyticsStarter> {};

}  // namespace bv
