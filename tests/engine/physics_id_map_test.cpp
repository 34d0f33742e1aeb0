// The engine's record table: lookups through its hash index must agree with
// its id-ordered list through growth, erasures that close probe chains and
// chains that wrap round the end of the index.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/physics/PhysicsState.h"

using bv::phys::IdMap;

namespace {
struct Rec {
  uint32_t id;
};

void expectSame(const IdMap<Rec>& m, const std::map<uint32_t, Rec*>& model, uint32_t maxId) {
  ASSERT_EQ(m.size(), model.size());
  auto it = model.begin();
  for (const auto& [id, rec] : m) {
    ASSERT_EQ(id, it->first);  // still in id order
    ASSERT_EQ(rec.get(), it->second);
    ++it;
  }
  for (uint32_t id = 0; id <= maxId + 1; ++id) {
    auto f = model.find(id);
    ASSERT_EQ(m.get(id), f == model.end() ? nullptr : f->second) << "id " << id;
  }
}
}  // namespace

TEST(IdMapTest, LookupsFollowInsertsAndErasuresInAnyOrder) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    IdMap<Rec> m;
    std::map<uint32_t, Rec*> model;
    // Few live ids over a long id range, the way streamed objects come and
    // go: the index stays small, so probe chains collide and wrap.
    uint32_t next = 1;
    for (int op = 0; op < 3000; ++op) {
      const bool add = model.size() < 4 || rng() % 100 < 52;
      if (add) {
        // Mostly new ids at the back; now and then an id below the last.
        uint32_t id = next;
        if (next > 40 && rng() % 10 == 0) id = 1 + rng() % (next - 1);
        else ++next;
        auto rec = std::make_unique<Rec>(Rec{id});
        Rec* raw = rec.get();
        const bool fresh = !model.count(id);
        m.emplace(id, std::move(rec));
        if (fresh) model[id] = raw;  // a taken id keeps its first record
      } else {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        m.erase(it->first);
        model.erase(it);
      }
      if (op % 97 == 0) expectSame(m, model, next);
    }
    expectSame(m, model, next);
    m.erase(next + 5);  // absent: nothing happens
    m.emplace(0, std::make_unique<Rec>(Rec{0}));  // 0 is nobody's id
    expectSame(m, model, next);
    m.clear();
    model.clear();
    expectSame(m, model, next);
  }
}
