#include "core/Ref.h"

namespace bv {

std::vector<ObjectTable::Slot>& ObjectTable::slots() {
  static std::vector<Slot> s(1);  // slot 0 stays null
  return s;
}

std::vector<uint32_t>& ObjectTable::freeList() {
  static std::vector<uint32_t> f;
  return f;
}

RawRef ObjectTable::add(Object* o) {
  auto& s = slots();
  auto& f = freeList();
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
  auto& s = slots();
  if (r.slot == 0 || r.slot >= s.size() || s[r.slot].gen != r.gen) return;
  s[r.slot].obj = nullptr;
  // Generation 0 is never handed out, so a zeroed Ref can never match.
  if (++s[r.slot].gen == 0) s[r.slot].gen = 1;
  freeList().push_back(r.slot);
}

size_t ObjectTable::liveCount() { return slots().size() - 1 - freeList().size(); }

Object::~Object() { unregisterObject(); }

}  // namespace bv
