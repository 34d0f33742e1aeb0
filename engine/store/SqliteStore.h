// The settings store on disk: one SQLite file, table kv(key, value).
//
// The store owns its connection and a copy of the whole table in memory,
// loaded at open and written through on every change, so reads never touch
// the disk. Every write is its own committed transaction (WAL, synchronous
// NORMAL), so a killed game keeps it; flush() checkpoints the log into the
// file with a sync, durable against a power cut.
//
// Nothing here throws or crashes on a bad file: open() moves a damaged or
// foreign file aside and starts fresh, and a device that refuses writes turns
// the store into a memory-only one for the session, reported by lastError().
// One thread only (the game's main thread).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/store/ISettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bv {

class SqliteStore final : public ISettingsStore {
 public:
  struct OpenResult {
    std::unique_ptr<SqliteStore> store;  // never null
    std::string message;                 // one line for the player, or empty
  };

  // Opens or creates the store at `path`. `vfs` names an SQLite VFS (null:
  // the default one); tests use it to simulate a failing disk.
  static OpenResult open(const std::string& path, const char* vfs = nullptr);

  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool has(const std::string& key) const override;
  int get(const std::string& key, int fallback = 0) const override;
  void set(const std::string& key, int value) override;
  void remove(const std::string& key) override;
  void removeAll() override;
  void flush() override;
  std::vector<std::pair<std::string, int>> all() const override;
  std::string lastError() const override { return lastError_; }

  const std::string& path() const { return path_; }
  // False once changes stay in memory only (the file could not be written).
  bool persistent() const { return db_ != nullptr; }

 private:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {}

  // Runs a prepared statement to completion; on failure the store goes
  // memory-only with a message built from `action`.
  void write(sqlite3_stmt* stmt, const char* action);
  // Closes the file and keeps every value in memory from now on.
  void goMemoryOnly(const std::string& problem);
  void closeDb();

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* eraseAll_ = nullptr;
  std::map<std::string, int, std::less<>> values_;  // the whole table
  std::string lastError_;

};

}  // namespace bv
