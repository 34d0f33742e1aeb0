#include "core/Ref.h"

namespace bv {

RawRef ObjectTable::add(Object* o) {
  auto& s = slots_;
  auto& f = freeList_;
  if (s.empty()) s.push_back({});  // slot 0 stays null
  uint32_t i;
  if (!f.empty()) {
    i = f.back();
    f.pop_back();
  } else {
    i = static_cast<uint32_t>(s.size());
    s.push_back({});
  }
  s[i].obj = o;
  return {i, s[i].gen};
}

void ObjectTable::remove(RawRef r) {
  auto& s = slots_;
  if (r.slot == 0 || r.slot >= s.size() || s[r.slot].gen != r.gen) return;
  s[r.slot].obj = nullptr;
  // Generation 0 is never handed out, so a zeroed Ref can never match.
  if (++s[r.slot].gen == 0) s[r.slot].gen = 1;
  freeList_.push_back(r.slot);
}

size_t ObjectTable::liveCount() { return slots_.empty() ? 0 : slots_.size() - 1 - freeList_.size(); }

Object::~Object() { unregisterObject(); }

}  // namespace bv
