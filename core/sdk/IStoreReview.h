// The store's in-app review API.
//
// A review client is created per request. requestReviewFlow() completes
// later with an error code and, on success, an opaque review info;
// launchReviewFlow() with that info completes later too. The store alone
// decides whether a dialog actually appears, and says nothing about it.
// Completions arrive on the main thread (through the MainQueue), never inside
// the call, and only while `alive` answers true.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/sdk/AliveFn.h"

namespace bv {

enum class ReviewErrorCode : int32_t {
  NoError = 0,
  StoreNotFound = 1,   // no store app on the device
  InvalidRequest = 2,  // e.g. a review info that was never issued or is used up
  InternalError = 3,
};

// Opaque: only the client that issued it can launch with it.
struct ReviewInfo {
  uint64_t token = 0;
};

class IReviewClient {
 public:
  virtual ~IReviewClient() = default;
  virtual void requestReviewFlow(std::function<void(ReviewErrorCode, const ReviewInfo&)> done, AliveFn alive) = 0;
  virtual void launchReviewFlow(const ReviewInfo& info, std::function<void(ReviewErrorCode)> done,
                                AliveFn alive) = 0;
};

class IStoreReview {
 public:
  virtual ~IStoreReview() = default;
  // A new client; it may outlive the service object safely.
  virtual std::unique_ptr<IReviewClient> createClient() = 0;
};

}  // namespace bv
