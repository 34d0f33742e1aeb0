// The settings store's costs: a committed write (one synced WAL append), a
// read (from the in-memory copy) and a flush (checkpoint into the file).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/store/SqliteStore.h"

namespace {

// A fresh directory with a store holding the game's usual few keys.
class BenchStore {
 public:
  BenchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bv-bench-store-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
    store_ = bv::SqliteStore::open(dir_ + "/settings.db").store;
    for (const char* key : {"Level", "BestScore2", "Gold", "selectedCar", "Car0", "Car1", "Car2", "LevelUp0",
                            "LevelUp1", "LevelUp2", "TimeStamp", "GoogleRateDone", "GoogleRateShowCount"}) {
      store_->set(key, 1);
    }
  }
  ~BenchStore() {
    store_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bv::SqliteStore& store() { return *store_; }
  bool ok() const { return !dir_.empty() && store_->persistent(); }

 private:
  std::string dir_;
  std::unique_ptr<bv::SqliteStore> store_;
};

void BM_StoreWrite(benchmark::State& state) {
  BenchStore b;
  if (!b.ok()) return state.SkipWithError("cannot create a store");
  int gold = 0;
  for (auto _ : state) b.store().set("Gold", ++gold);
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMicrosecond);

void BM_StoreRead(benchmark::State& state) {
  BenchStore b;
  if (!b.ok()) return state.SkipWithError("cannot create a store");
  const std::string key = "LevelUp1";
  for (auto _ : state) benchmark::DoNotOptimize(b.store().get(key));
}
BENCHMARK(BM_StoreRead);

// A flush after one write, as at the end of a run.
void BM_StoreFlush(benchmark::State& state) {
  BenchStore b;
  if (!b.ok()) return state.SkipWithError("cannot create a store");
  int score = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.store().set("BestScore2", ++score);
    state.ResumeTiming();
    b.store().flush();
  }
}
BENCHMARK(BM_StoreFlush)->Unit(benchmark::kMicrosecond);

}  // namespace
