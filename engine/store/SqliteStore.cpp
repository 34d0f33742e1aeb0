#include "engine/store/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace bv {

namespace {

constexpr int kBusyTimeoutMs = 2000;  // another process (the settings command) may hold the lock briefly

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool prepared() const { return rc_ == SQLITE_OK; }
  int rc() const { return rc_; }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return rc_ = sqlite3_step(stmt_); }
  std::string text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  int type(int col) const { return sqlite3_column_type(stmt_, col); }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

bool isDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Codes that speak of the device or another process, not of the file's bytes.
bool isDevice(int rc) {
  switch (rc & 0xff) {
    case SQLITE_IOERR: case SQLITE_CANTOPEN: case SQLITE_PERM: case SQLITE_FULL: case SQLITE_BUSY:
    case SQLITE_LOCKED: case SQLITE_READONLY: case SQLITE_NOLFS: case SQLITE_AUTH: return true;
  }
  return false;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string flat(std::string s) {
  for (char& c : s) if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return s;
}
// SQLite's message, with the operating system's reason when there is one.
std::string describe(sqlite3* db, int rc) {
  std::string s = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int sysErr = db ? sqlite3_system_errno(db) : 0;
  if (sysErr != 0) s += std::string(": ") + std::strerror(sysErr);
  return flat(s);
}

// Why a file that opened is not usable as our store, in plain words.
std::string damageReason(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_NOTADB) return "is not a database";
  return "is damaged (" + flat(sqlite3_errmsg(db)) + ")";
}

int clampToInt(sqlite3_int64 v) {
  constexpr sqlite3_int64 lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

// Reads one value of the table as an int. Files written by other programs
// may hold wider integers, reals or text: those read as the nearest int
// (reals truncated, text by its leading number, else 0) and set `adjusted`.
int readValue(const Statement& st, int col, bool& adjusted) {
  const int type = st.type(col);
  if (type == SQLITE_INTEGER) {
    const sqlite3_int64 v = sqlite3_column_int64(st.get(), col);
    adjusted = v != clampToInt(v);
    return clampToInt(v);
  }
  if (type == SQLITE_FLOAT) {
    const double d = sqlite3_column_double(st.get(), col);
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const double t = std::isnan(d) ? 0.0 : std::trunc(d < lo ? lo : (d > hi ? hi : d));
    adjusted = t != d;
    return static_cast<int>(t);
  }
  adjusted = true;
  return clampToInt(sqlite3_column_int64(st.get(), col));
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Renames `from` to `to` unless `to` exists; errno says why it failed.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system has no atomic form: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
  if (errno == EEXIST) return false;
  if (fileExists(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Moves a bad store (and its log) to `<path>.bad-<UTC time>`, adding a
// counter when that name is taken. Returns the new path, or empty with
// `error` set; the file is then where it was.
std::string moveAside(const std::string& path, std::string& error) {
  const std::string base = path + ".bad-" + utcStamp();
  std::string target;
  for (int n = 1;; ++n) {
    target = n == 1 ? base : base + "-" + std::to_string(n);
    if (renameNoReplace(path, target)) break;
    if (errno != EEXIST || n >= 1000) {
      error = std::strerror(errno);
      return {};
    }
  }
  // The log goes with its database, under the name SQLite looks for: left
  // beside the fresh file it would be deleted or replayed into it.
  for (const char* suffix : {"-wal", "-journal"}) {
    const std::string from = path + suffix;
    if (fileExists(from) && !renameNoReplace(from, target + suffix)) {
      error = "moved the file to " + target + " but not " + from + ": " + std::strerror(errno);
      return {};
    }
  }
  ::unlink((path + "-shm").c_str());  // only an index of the log, rebuilt on demand
  return target;
}

std::string percentEncode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

using Values = std::map<std::string, int, std::less<>>;

// Loads the kv table. Returns an SQLite result code.
int loadValues(sqlite3* db, Values& values, int& adjustedCount) {
  Statement st(db, "SELECT key, value FROM kv");
  if (!st.prepared()) return st.rc();
  Values loaded;
  int adjusted = 0;
  while (st.step() == SQLITE_ROW) {
    if (st.type(0) == SQLITE_NULL) continue;  // only a foreign rowid table can hold one
    bool c = false;
    const int v = readValue(st, 1, c);
    adjusted += c ? 1 : 0;
    loaded.insert_or_assign(st.text(0), v);
  }
  if (st.rc() != SQLITE_DONE) return st.rc();
  values = std::move(loaded);
  adjustedCount = adjusted;
  return SQLITE_OK;
}

enum class Verdict {
  kOk,      // the file is our store and writable
  kBad,     // the file is damaged or belongs to another program
  kFailed,  // the file or its directory cannot be used (permissions, device)
};

struct Attempt {
  Verdict verdict = Verdict::kOk;
  std::string reason;  // kBad: "is ..." phrase; kFailed: the device's reason
  sqlite3* db = nullptr;  // kOk only; the caller owns it
  Values values;
  bool loaded = false;  // values hold what the file has
  int adjusted = 0;     // values that were not ints, read as the nearest one
};

enum class Schema { kEmpty, kOurs, kForeign, kForeignKv };

// Reads the schema: the first statement, so it is also where a file that is
// not a database shows itself.
int readSchema(sqlite3* db, Schema& schema) {
  Statement st(db, "SELECT type, name, tbl_name FROM sqlite_schema");
  if (!st.prepared()) return st.rc();
  bool kv = false;
  bool other = false;
  while (st.step() == SQLITE_ROW) {
    const std::string type = st.text(0), name = st.text(1), table = st.text(2);
    if (sqlite3_strnicmp(name.c_str(), "sqlite_", 7) == 0) continue;
    if (sqlite3_stricmp(type.c_str(), "table") == 0 && sqlite3_stricmp(name.c_str(), "kv") == 0) {
      kv = true;
    } else if (sqlite3_stricmp(table.c_str(), "kv") != 0) {
      other = true;
    }
  }
  if (st.rc() != SQLITE_DONE) return st.rc();
  if (!kv) {
    schema = other ? Schema::kForeign : Schema::kEmpty;
    return SQLITE_OK;
  }
  // Ours, or compatible: exactly a key that is the primary key, and a value.
  Statement cols(db, "PRAGMA table_info(kv)");
  if (!cols.prepared()) return cols.rc();
  int count = 0;
  bool keyOk = false, valueOk = false;
  while (cols.step() == SQLITE_ROW) {
    ++count;
    const std::string name = cols.text(1);
    const int pk = sqlite3_column_int(cols.get(), 5);
    if (sqlite3_stricmp(name.c_str(), "key") == 0 && pk == 1) keyOk = true;
    if (sqlite3_stricmp(name.c_str(), "value") == 0 && pk == 0) valueOk = true;
  }
  if (cols.rc() != SQLITE_DONE) return cols.rc();
  schema = count == 2 && keyOk && valueOk ? Schema::kOurs : Schema::kForeignKv;
  return SQLITE_OK;
}

// Checks the whole file; returns an SQLite code, with `problem` set to the
// first finding when the check ran and found damage.
int checkIntegrity(sqlite3* db, std::string& problem) {
  Statement st(db, "PRAGMA integrity_check(1)");
  if (!st.prepared()) return st.rc();
  if (st.step() == SQLITE_ROW) {
    std::string first = st.text(0);
    if (first != "ok") {
      // One line: the report may open with a header line.
      const std::string header = "*** in database main ***\n";
      if (first.rfind(header, 0) == 0) first.erase(0, header.size());
      for (char& c : first) c = c == '\n' || c == '\r' ? ' ' : c;
      problem = first;
    }
  }
  return st.rc() == SQLITE_ROW || st.rc() == SQLITE_DONE ? SQLITE_OK : st.rc();
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Only reads: what a file we cannot write still holds, for this session.
void loadReadOnly(const std::string& path, const char* vfs, Attempt& a) {
  if (!isRegularFile(path)) return;
  const std::string uris[] = {path, "file:" + percentEncode(path) + "?immutable=1"};
  const int flags[] = {SQLITE_OPEN_READONLY, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI};
  for (int i = 0; i < 2 && !a.loaded; ++i) {
    sqlite3* db = nullptr;
    Schema schema = Schema::kEmpty;
    if (sqlite3_open_v2(uris[i].c_str(), &db, flags[i], vfs) == SQLITE_OK &&
        readSchema(db, schema) == SQLITE_OK && schema == Schema::kOurs) {
      a.loaded = loadValues(db, a.values, a.adjusted) == SQLITE_OK;
    }
    sqlite3_close_v2(db);
  }
}

// One try at opening the file read-write as our store.
Attempt tryOpen(const std::string& path, const char* vfs) {
  Attempt a;
  sqlite3* db = nullptr;
  auto fail = [&](Verdict v, std::string reason) {
    a.verdict = v;
    a.reason = std::move(reason);
    sqlite3_close_v2(db);
    if (v == Verdict::kFailed && !a.loaded) loadReadOnly(path, vfs, a);
    return a;
  };
  // A directory or device is no store, and must not be moved aside as one.
  if (fileExists(path) && !isRegularFile(path)) return fail(Verdict::kFailed, "it is not a regular file");
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  if (rc != SQLITE_OK) return fail(Verdict::kFailed, describe(db, rc));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Until the file is known to be ours, closing must not fold its log into
  // it: a file that is moved aside is kept exactly as it was.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  Schema schema = Schema::kEmpty;
  rc = readSchema(db, schema);
  if (isDamage(rc)) return fail(Verdict::kBad, damageReason(db, rc));
  if (rc != SQLITE_OK) return fail(isDevice(rc) ? Verdict::kFailed : Verdict::kBad, isDevice(rc) ? describe(db, rc) : "is damaged (" + flat(describe(db, rc)) + ")");
  if (schema == Schema::kForeign) {
    return fail(Verdict::kBad, "is not a settings database (it holds other tables)");
  }
  if (schema == Schema::kForeignKv) {
    return fail(Verdict::kBad, "is not a settings database (its kv table has other columns)");
  }
  if (schema == Schema::kEmpty) a.loaded = true;  // nothing to read
  {
    std::string problem;
    rc = checkIntegrity(db, problem);
    if (isDamage(rc)) return fail(Verdict::kBad, damageReason(db, rc));
    if (rc != SQLITE_OK) return fail(isDevice(rc) ? Verdict::kFailed : Verdict::kBad, isDevice(rc) ? describe(db, rc) : "is damaged (" + flat(describe(db, rc)) + ")");
    if (!problem.empty()) return fail(Verdict::kBad, "is damaged (" + problem + ")");
  }
  if (schema == Schema::kOurs) {
    rc = loadValues(db, a.values, a.adjusted);
    if (isDamage(rc)) return fail(Verdict::kBad, damageReason(db, rc));
    if (rc != SQLITE_OK) return fail(isDevice(rc) ? Verdict::kFailed : Verdict::kBad, isDevice(rc) ? describe(db, rc) : "is damaged (" + flat(describe(db, rc)) + ")");
    a.loaded = true;
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    if (::access(path.c_str(), W_OK) == 0) return fail(Verdict::kBad, "is of a format this game cannot write");
    return fail(Verdict::kFailed, "the file is read-only");
  }

  // WAL with NORMAL sync: each commit reaches the log before the write
  // returns, so it survives a killed game; flush() checkpoints with a sync,
  // which makes everything durable against a power cut. A sync at every
  // commit would cost a write ~100 us here for no gain against a crash.
  rc = exec(db, "PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK) rc = exec(db, "PRAGMA synchronous=NORMAL");
  if (rc == SQLITE_OK && schema == Schema::kEmpty) {
    rc = exec(db,
              "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL) "
              "WITHOUT ROWID");
  }
  if (isDamage(rc)) return fail(Verdict::kBad, damageReason(db, rc));
  if (rc != SQLITE_OK) return fail(isDevice(rc) ? Verdict::kFailed : Verdict::kBad, isDevice(rc) ? describe(db, rc) : "is damaged (" + flat(describe(db, rc)) + ")");
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  a.loaded = true;
  a.db = db;
  return a;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

const char* kKeptInMemory = "; changes are kept in memory for this session";

}  // namespace

SqliteStore::OpenResult SqliteStore::open(const std::string& path, const char* vfs) {
  OpenResult result;
  result.store.reset(new SqliteStore(path));
  SqliteStore& s = *result.store;
  if (path.empty()) {
    s.lastError_ = std::string("settings: no file name given for the store") + kKeptInMemory;
    result.message = s.lastError_;
    return result;
  }

  Attempt a = tryOpen(path, vfs);
  std::string moved;  // "<path> is ...; moved it to <bad>", when that happened
  if (a.verdict == Verdict::kBad) {
    std::string error;
    const std::string target = moveAside(path, error);
    if (target.empty()) {
      s.lastError_ = "settings: " + path + " " + a.reason + " and could not be moved aside (" + error + ")" +
                     kKeptInMemory;
      result.message = s.lastError_;
      return result;
    }
    moved = "settings: " + path + " " + a.reason + "; moved it to " + target;
    a = tryOpen(path, vfs);
    if (a.verdict != Verdict::kOk) {
      if (a.db) sqlite3_close_v2(a.db);
      s.lastError_ = moved + ", but a fresh store could not be made (" + a.reason + ")" + kKeptInMemory;
      result.message = s.lastError_;
      return result;
    }
  }

  s.values_ = std::move(a.values);
  if (a.verdict == Verdict::kFailed) {
    s.lastError_ = "settings: cannot write " + path + " (" + a.reason + ")" + kKeptInMemory;
    if (!a.loaded && fileExists(path)) s.lastError_ += ", starting from defaults";
    result.message = s.lastError_;
    return result;
  }

  s.db_ = a.db;
  s.upsert_ = prepare(s.db_,
                      "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  s.erase_ = prepare(s.db_, "DELETE FROM kv WHERE key = ?1");
  s.eraseAll_ = prepare(s.db_, "DELETE FROM kv");
  if (!s.upsert_ || !s.erase_ || !s.eraseAll_) {
    s.goMemoryOnly("cannot write " + path + " (" + describe(s.db_, sqlite3_errcode(s.db_)) + ")");
    result.message = s.lastError_;
    return result;
  }

  if (!moved.empty()) {
    result.message = moved + " and started with fresh settings";
  } else if (a.adjusted > 0) {
    result.message = "settings: " + path + " held " + std::to_string(a.adjusted) +
                     " value(s) that are not 32-bit integers; they read as the nearest one";
  }
  return result;
}

SqliteStore::~SqliteStore() { closeDb(); }

bool SqliteStore::has(const std::string& key) const { return values_.find(key) != values_.end(); }

int SqliteStore::get(const std::string& key, int fallback) const {
  const auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void SqliteStore::set(const std::string& key, int value) {
  values_.insert_or_assign(key, value);
  if (!db_) return;
  // Bound parameters only: a key is data, never SQL.
  sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  sqlite3_bind_int(upsert_, 2, value);
  write(upsert_, "save to");
}

void SqliteStore::remove(const std::string& key) {
  values_.erase(key);
  if (!db_) return;
  sqlite3_bind_text64(erase_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  write(erase_, "save to");
}

void SqliteStore::removeAll() {
  values_.clear();
  if (!db_) return;
  write(eraseAll_, "save to");
}

void SqliteStore::flush() {
  if (!db_) return;
  // Commits are already synced in the log; the checkpoint moves them into the
  // file itself. Busy means another reader holds the log: nothing is lost.
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    lastError_.clear();
  } else if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
    lastError_ = "settings: cannot flush " + path_ + " (" + describe(db_, rc) + ")";
  }
}

std::vector<std::pair<std::string, int>> SqliteStore::all() const {
  return {values_.begin(), values_.end()};
}

void SqliteStore::write(sqlite3_stmt* stmt, const char* action) {
  const int rc = sqlite3_step(stmt);
  std::string problem;
  if (rc != SQLITE_DONE) problem = std::string("cannot ") + action + " " + path_ + " (" + describe(db_, rc) + ")";
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!problem.empty()) goMemoryOnly(problem);
}

void SqliteStore::goMemoryOnly(const std::string& problem) {
  lastError_ = "settings: " + problem + kKeptInMemory;
  closeDb();
}

void SqliteStore::closeDb() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  sqlite3_finalize(eraseAll_);
  upsert_ = erase_ = eraseAll_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace bv
