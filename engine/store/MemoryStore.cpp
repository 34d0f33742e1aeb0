/*
 * Wraps a sorted map, which gives all() its key order without a sort.
 */
#include "engine/store/MemoryStore.h"

namespace bv {

bool MemoryStore::has(const std::string& key) const { return values_.find(key) != values_.end(); }

int MemoryStore::get(const std::string& key, int fallback) const {
  const auto it = values_.find(key);
  // The fallback is returned but not stored, so has() stays false.
  return it == values_.end() ? fallback : it->second;
}

void MemoryStore::set(const std::string& key, int value) { values_.insert_or_assign(key, value); }

// Erasing a missing key does nothing.
void MemoryStore::remove(const std::string& key) { values_.erase(key); }

void MemoryStore::removeAll() { values_.clear(); }

std::vector<std::pair<std::string, int>> MemoryStore::all() const {
  return {values_.begin(), values_.end()};
}

}  // namespace bv
