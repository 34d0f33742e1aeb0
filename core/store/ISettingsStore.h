// The persistent settings store: integer values by text key.
//
// Reading a missing key gives the caller's default (0 unless given); has()
// says whether the key exists. Writes are visible at once and committed at
// once (a killed game keeps them); flush() makes them durable against power
// loss. Implementations never throw: a failing device is reported through
// lastError() and the game goes on with what it has.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bv {

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual bool has(const std::string& key) const = 0;
  virtual int get(const std::string& key, int fallback = 0) const = 0;
  virtual void set(const std::string& key, int value) = 0;
  virtual void remove(const std::string& key) = 0;
  virtual void removeAll() = 0;
  virtual void flush() = 0;
  // Every key and value, sorted by key.
  virtual std::vector<std::pair<std::string, int>> all() const = 0;
  // Empty while all is well; else one plain line naming the problem.
  virtual std::string lastError() const { return {}; }
};

}  // namespace bv
