// The liveness check that every SDK handler registration carries.
//
// A game component registers handlers with a simulated or real SDK that
// outlives it (the SDKs live for the whole process, components for one scene
// load). It passes a predicate that tests a weak handle to itself; the SDK
// calls the predicate just before every callback, skips the call when it
// answers false, and forgets the handler for good. An empty predicate means
// "always alive": for process-wide callers and tests only.
#pragma once

#include <functional>

namespace bv {

using AliveFn = std::function<bool()>;

// For callers that live as long as the SDK itself.
inline AliveFn alwaysAlive() {
  return [] { return true; };
}

}  // namespace bv
