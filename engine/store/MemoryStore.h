// A settings store held in memory only, for unit tests and as a stand-in
// where nothing must reach the disk. Same contract as the SQLite store:
// missing keys read as the caller's default, all() is sorted by key.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/store/ISettingsStore.h"

namespace bv {

class MemoryStore final : public ISettingsStore {
 public:
  bool has(const std::string& key) const override;
  int get(const std::string& key, int fallback = 0) const override;
  void set(const std::string& key, int value) override;
  void remove(const std::string& key) override;
  void removeAll() override;
  // Counts calls, so tests can check that the game flushes when it should.
  void flush() override { ++flushCount_; }
  std::vector<std::pair<std::string, int>> all() const override;

  int flushCount() const { return flushCount_; }

 private:
  std::map<std::string, int, std::less<>> values_;
  int flushCount_ = 0;
};

}  // namespace bv
