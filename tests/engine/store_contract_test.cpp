// The settings-store contract, checked on both implementations.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/MemoryStore.h"
#include "engine/store/SqliteStore.h"
#include "store_temp_dir.h"

namespace bv {
namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Runs one list of tests against two settings stores, so that code written for ISettingsStore can
// use either. Each Impl type has a make() that returns a new store, the fixture calls it once per
// test, and the typed suite repeats every test body for both types. The bodies see only the
// interface, so a difference in behaviour shows up as a failure under one type.
struct MemoryImpl {
  std::unique_ptr<ISettingsStore> make() { return std::make_unique<MemoryStore>(); }
};

struct SqliteImpl {
  test::TempDir dir;
  std::unique_ptr<ISettingsStore> make() {
    auto r = SqliteStore::open(dir.file("settings.db"));
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_EQ(r.message, "");
    EXPECT_TRUE(r.store->persistent());
    // The move is needed: r.store is a member of a local object, which a plain return would try to
    // copy, and a unique_ptr cannot be copied.
    return std::move(r.store);
  }
};

template <typename Impl>
class StoreContract : public ::testing::Test {
 protected:
  // The order of these two members matters. impl must exist before make() is called, and it is
  // destroyed last, so the database is closed before its temporary directory is removed.
  Impl impl;
  std::unique_ptr<ISettingsStore> store = impl.make();
};

using Impls = ::testing::Types<MemoryImpl, SqliteImpl>;
TYPED_TEST_SUITE(StoreContract, Impls);

// Without a second argument the fallback is 0. Since get() alone cannot tell a missing key from a
// stored 0, has() is checked both before and after the reads.
TYPED_TEST(StoreContract, MissingKeyReadsTheFallback) {
  // In a typed test the fixture is a dependent base class, so its members need this->.
  ISettingsStore& s = *this->store;
  EXPECT_FALSE(s.has("Gold"));
  EXPECT_EQ(s.get("Gold"), 0);
  EXPECT_EQ(s.get("Gold", 42), 42);
  EXPECT_FALSE(s.has("Gold")) << "reading must not create the key";
  EXPECT_TRUE(s.all().empty());
}

TYPED_TEST(StoreContract, WritesAreVisibleAtOnceAndOverwrite) {
  ISettingsStore& s = *this->store;
  s.set("Level", 3);
  EXPECT_TRUE(s.has("Level"));
  EXPECT_EQ(s.get("Level", 1), 3);
  s.set("Level", 4);
  EXPECT_EQ(s.get("Level"), 4);
  s.set("Zero", 0);
  EXPECT_TRUE(s.has("Zero")) << "a stored 0 is not a missing key";
  EXPECT_EQ(s.get("Zero", 7), 0);
  // Level was set twice but appears once, with the later value.
  EXPECT_EQ(s.all(), (Entries{{"Level", 4}, {"Zero", 0}}));
}

TYPED_TEST(StoreContract, KeepsValuesAtTheIntLimits) {
  ISettingsStore& s = *this->store;
  const std::vector<int> values = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
  for (size_t i = 0; i < values.size(); ++i) s.set("k" + std::to_string(i), values[i]);
  // The fallback 5 is not among the values, so a key that was lost cannot pass as stored.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(s.get("k" + std::to_string(i), 5), values[i]);
}

TYPED_TEST(StoreContract, RemoveTakesOneKeyAndRemoveAllEvery) {
  ISettingsStore& s = *this->store;
  s.set("a", 1);
  s.set("b", 2);
  s.set("c", 3);
  s.remove("b");
  // Removing a key that was never set is allowed and changes nothing.
  s.remove("never-set");
  EXPECT_FALSE(s.has("b"));
  EXPECT_EQ(s.all(), (Entries{{"a", 1}, {"c", 3}}));
  s.removeAll();
  EXPECT_TRUE(s.all().empty());
  // The fallback -1 differs from both the old value 1 and the default 0, so the key must really be
  // gone.
  EXPECT_EQ(s.get("a", -1), -1);
  s.set("a", 9);  // usable after a reset
  EXPECT_EQ(s.get("a"), 9);
}

// Plain byte order, not number or dictionary order: Car1 is a prefix of Car10 and comes first,
// Car10 comes before Car2 because '1' is less than '2', and car1 is last because lower-case
// letters follow upper-case ones.
TYPED_TEST(StoreContract, AllIsSortedByKeyBytes) {
  ISettingsStore& s = *this->store;
  for (const char* key : {"Car2", "Level", "Car10", "BestScore2", "car1", "Car1"}) s.set(key, 1);
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.all()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"BestScore2", "Car1", "Car10", "Car2", "Level", "car1"}));
}

// Keys are data: quotes, SQL and wildcards are stored as written and never
// match other keys.
TYPED_TEST(StoreContract, KeysWithQuotesAndSqlAreJustText) {
  ISettingsStore& s = *this->store;
  // The key with a NUL is built with its length of 10, since a constructor without a length would
  // stop at the NUL and store "nul".
  const std::vector<std::string> keys = {"it's",
                                         "\"quoted\"",
                                         "x'); DROP TABLE kv; --",
                                         "a' OR '1'='1",
                                         "%",
                                         "_",
                                         "?1",
                                         "Gold",
                                         std::string("nul\0inside", 10),
                                         "Стрела 🚗"};
  // Each key gets 100 plus its index, so a mix-up between keys shows as a wrong number. Gold is at
  // index 7, hence the 107 below.
  for (size_t i = 0; i < keys.size(); ++i) s.set(keys[i], static_cast<int>(i) + 100);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(s.get(keys[i]), static_cast<int>(i) + 100) << keys[i];
  EXPECT_FALSE(s.has("nul")) << "the bytes after a NUL are part of the key";
  s.remove("a' OR '1'='1");
  // Exactly one of the ten keys may go. If the quote in the removed key ended the text early, its
  // OR part would match all of them.
  EXPECT_EQ(s.all().size(), keys.size() - 1);
  EXPECT_EQ(s.get("Gold"), 107);
}

}  // namespace
}  // namespace bv
