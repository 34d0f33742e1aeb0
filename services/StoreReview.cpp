#include "services/StoreReview.h"

#include "core/Math.h"
#include "core/World.h"
#include "core/sdk/IStoreReview.h"
#include "core/store/ISettingsStore.h"

namespace bv {

ISettingsStore* StoreReview::store() const { return world().services().store; }

void StoreReview::onStart() {
  if (ISettingsStore* s = store(); s && !s->has(kRateDoneKey)) s->set(kRateDoneKey, kFirstCountdown);
}

bool StoreReview::ShowInAppReview() {
  ISettingsStore* s = store();
  if (!s) return false;
  // Normally written on start; a call before it must not start from 0 and
  // count below zero, where the countdown would never reach 0 again.
  if (!s->has(kRateDoneKey)) s->set(kRateDoneKey, kFirstCountdown);
  s->set(kRateDoneKey, satSub(s->get(kRateDoneKey), 1));
  s->flush();
  if (s->get(kRateDoneKey) != 0) return false;

  if (!s->has(kShowCountKey)) s->set(kShowCountKey, 0);
  s->set(kShowCountKey, satAdd(s->get(kShowCountKey), 1));
  s->set(kRateDoneKey, satMul(s->get(kShowCountKey), kCountdownPerShow));
  startRoutine(InAppReview());
  return true;
}

Routine StoreReview::InAppReview() {
  IStoreReview* api = world().services().review;
  if (!api) co_return;
  // This run's own handle: a newer request may replace _reviewManager meanwhile.
  std::shared_ptr<IReviewClient> client(api->createClient());
  _reviewManager = client;
  if (!client) co_return;

  struct Result {
    ReviewErrorCode code = ReviewErrorCode::NoError;
    ReviewInfo info;
  };
  // Shared with the callback, which may outlive this routine's frame.
  auto result = std::make_shared<Result>();
  auto alive = [r = Ref<StoreReview>(this)] { return bool(r); };

  AsyncOp requested;
  client->requestReviewFlow(
      [result, requested](ReviewErrorCode code, const ReviewInfo& info) mutable {
        result->code = code;
        result->info = info;
        requested.complete(static_cast<int>(code));
      },
      alive);
  co_await requested;
  if (result->code != ReviewErrorCode::NoError) co_return;

  AsyncOp launched;
  client->launchReviewFlow(
      result->info, [launched](ReviewErrorCode code) mutable { launched.complete(static_cast<int>(code)); }, alive);
  co_await launched;
  // The store says nothing about whether a dialog appeared.
}

}  // namespace bv
