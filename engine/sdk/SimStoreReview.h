// A simulated store review API.
//
// Each client asks for a review flow (an error code and a review info come
// back through the MainQueue) and launches it with that info (a completion
// comes back). A launch "shows" the dialog: counted and logged. A review
// info is good for one launch of the client that issued it. Clients share
// the simulator's state, so a client outliving the simulator object stays
// safe; the MainQueue and the log must outlive both.
#pragma once

#include <memory>
#include <set>

#include "core/MainQueue.h"
#include "core/sdk/ILog.h"
#include "core/sdk/IStoreReview.h"

namespace bv {

class SimStoreReview final : public IStoreReview {
 public:
  SimStoreReview(MainQueue& queue, ILog& log);

  std::unique_ptr<IReviewClient> createClient() override;

  // The error code the next flow requests complete with.
  void setRequestError(ReviewErrorCode code) { state_->requestError = code; }
  int clientsCreated() const { return state_->clients; }
  int flowRequests() const { return state_->requests; }
  int dialogsShown() const { return state_->dialogs; }

  struct State {
    MainQueue* queue;
    ILog* log;
    ReviewErrorCode requestError = ReviewErrorCode::NoError;
    int clients = 0;
    int requests = 0;
    int dialogs = 0;
    uint64_t nextToken = 1;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bv
