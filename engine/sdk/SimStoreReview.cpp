/*
 * Hands out review clients that share one State block holding the counters, the configured error
 * and the token sequence, while each client keeps its own set of unused tokens.
 * requestReviewFlow() adds a fresh token to that set and launchReviewFlow() removes it, so a
 * launch needs an earlier successful request on the same client.
 */
#include "engine/sdk/SimStoreReview.h"

#include <string>

#include "engine/sdk/SdkHandlerList.h"

namespace bv {

namespace {

class SimReviewClient final : public IReviewClient {
 public:
  explicit SimReviewClient(std::shared_ptr<SimStoreReview::State> state) : state_(std::move(state)) {}

  void requestReviewFlow(std::function<void(ReviewErrorCode, const ReviewInfo&)> done, AliveFn alive) override {
    State& s = *state_;
    ++s.requests;
    ReviewInfo info;
    if (s.requestError == ReviewErrorCode::NoError) {
      // The sequence is shared, so requests from two clients get tokens 1 and 2, and neither can
      // launch with the other's.
      info.token = s.nextToken++;
      issued_.insert(info.token);
    }
    s.log->line("store review: review flow requested, error code " +
                std::to_string(static_cast<int>(s.requestError)));
    postIfAlive(*s.queue, std::move(alive), std::move(done), s.requestError, info);
  }

  void launchReviewFlow(const ReviewInfo& info, std::function<void(ReviewErrorCode)> done, AliveFn alive) override {
    State& s = *state_;
    ReviewErrorCode code = ReviewErrorCode::NoError;
    // erase() returns how many it removed: 1 on a token's first launch, 0 on a second.
    if (issued_.erase(info.token) == 0) {
      code = ReviewErrorCode::InvalidRequest;
      s.log->line("store review: launch with a review info this client did not issue (or already used)");
    } else {
      ++s.dialogs;
      s.log->line("store review: review dialog shown");
    }
    postIfAlive(*s.queue, std::move(alive), std::move(done), code);
  }

 private:
  using State = SimStoreReview::State;
  std::shared_ptr<State> state_;
  std::set<uint64_t> issued_;
};

}  // namespace

SimStoreReview::SimStoreReview(MainQueue& queue, ILog& log) : state_(std::make_shared<State>()) {
  state_->queue = &queue;
  state_->log = &log;
}

std::unique_ptr<IReviewClient> SimStoreReview::createClient() {
  ++state_->clients;
  return std::make_unique<SimReviewClient>(state_);
}

}  // namespace bv
