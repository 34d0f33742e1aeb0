// An SQLite VFS over the default one that fails on demand: opening, writing
// or syncing, as a full or dying disk would. Lets the store's fallbacks be
// shown even where the tests run as root (who can write anywhere).
#pragma once

#include <sqlite3.h>

#include <atomic>

namespace bv::test {

// Forwards every file and system call of an SQLite VFS to the default one, and answers some of
// them with an error while a fault is switched on. Each open file is a File, with the default
// VFS's own handle stored directly behind it in the same block of memory. The switches are static,
// so they act on every connection opened through this VFS, including ones already open. A caller
// passes name() when it opens a database, sets a switch at the moment the fault should start, and
// lets a Reset clear them all.
struct FaultVfs {
  // Opens that still succeed before every later one fails; -1: no limit.
  static inline std::atomic<int> opensAllowed{-1};
  // Writes to the log's shared-memory index go through xShmMap and are not stopped by this.
  static inline std::atomic<bool> failWrites{false};  // xWrite and xTruncate: disk full
  static inline std::atomic<bool> failSyncs{false};   // xSync: an I/O error

  // Registers the VFS once (not as the default) and returns its name.
  static const char* name() {
    // Initialised on the first call only. A failed registration is remembered too: every later
    // call returns the same null.
    static const char* registered = registerOnce();
    return registered;
  }

  // Clears every fault when a test ends, whatever it asserted.
  struct Reset {
    ~Reset() {
      opensAllowed = -1;
      failWrites = failSyncs = false;
    }
  };

 private:
  // SQLite allocates szOsFile bytes per open file and passes them around as an sqlite3_file*. base
  // must stay the first member, or the casts back to File would point at the wrong place.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;  // lies right after this struct
  };

  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static const sqlite3_io_methods* io(sqlite3_file* f) { return real(f)->pMethods; }
  // The default VFS's functions expect their own VFS object as first argument, so the forwarders
  // pass base(v), never v.
  static sqlite3_vfs* base(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

  static int xClose(sqlite3_file* f) { return io(f)->xClose(real(f)); }
  static int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return io(f)->xRead(real(f), p, n, o); }
  // A refused write puts nothing into the file, so what was there before stays readable. SQLite's
  // text for SQLITE_FULL contains the word "full".
  static int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    return failWrites ? SQLITE_FULL : io(f)->xWrite(real(f), p, n, o);
  }
  static int xTruncate(sqlite3_file* f, sqlite3_int64 n) {
    return failWrites ? SQLITE_IOERR_TRUNCATE : io(f)->xTruncate(real(f), n);
  }
  // The real sync is skipped, but bytes already handed to xWrite stay in the file.
  static int xSync(sqlite3_file* f, int flags) {
    return failSyncs ? SQLITE_IOERR_FSYNC : io(f)->xSync(real(f), flags);
  }
  static int xFileSize(sqlite3_file* f, sqlite3_int64* n) { return io(f)->xFileSize(real(f), n); }
  static int xLock(sqlite3_file* f, int l) { return io(f)->xLock(real(f), l); }
  static int xUnlock(sqlite3_file* f, int l) { return io(f)->xUnlock(real(f), l); }
  static int xCheckReservedLock(sqlite3_file* f, int* r) { return io(f)->xCheckReservedLock(real(f), r); }
  static int xFileControl(sqlite3_file* f, int op, void* a) { return io(f)->xFileControl(real(f), op, a); }
  static int xSectorSize(sqlite3_file* f) { return io(f)->xSectorSize(real(f)); }
  static int xDeviceCharacteristics(sqlite3_file* f) { return io(f)->xDeviceCharacteristics(real(f)); }
  static int xShmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
    return io(f)->xShmMap(real(f), i, sz, ext, p);
  }
  static int xShmLock(sqlite3_file* f, int o, int n, int flags) { return io(f)->xShmLock(real(f), o, n, flags); }
  static void xShmBarrier(sqlite3_file* f) { io(f)->xShmBarrier(real(f)); }
  static int xShmUnmap(sqlite3_file* f, int del) { return io(f)->xShmUnmap(real(f), del); }
  static int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return io(f)->xFetch(real(f), o, n, p); }
  static int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return io(f)->xUnfetch(real(f), o, p); }

  static const sqlite3_io_methods* methods() {
    // Filled by position, so the order must match sqlite3_io_methods. SQLite uses the
    // shared-memory methods, which a write-ahead log needs, from version 2 on, and xFetch and
    // xUnfetch from version 3 on.
    static const sqlite3_io_methods m = {
        3,         xClose,      xRead,        xWrite,       xTruncate,          xSync,
        xFileSize, xLock,       xUnlock,      xCheckReservedLock, xFileControl, xSectorSize,
        xDeviceCharacteristics, xShmMap,      xShmLock,     xShmBarrier,        xShmUnmap,
        xFetch,    xUnfetch};
    return &m;
  }

  static int xOpen(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    // Null methods tell SQLite there is nothing to close, which covers the early return below.
    file->base.pMethods = nullptr;
    // The count covers any file opened through this VFS, logs included, and goes down before the
    // real open, so a failed attempt counts as well. With 1 the first open goes through and leaves
    // 0, which refuses the next; -1 passes both tests and never changes.
    if (opensAllowed == 0) return SQLITE_CANTOPEN;
    if (opensAllowed > 0) --opensAllowed;
    // One File further on is the room that registerOnce adds to szOsFile for the default VFS's
    // handle.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = base(v)->xOpen(base(v), name, file->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (file->real->pMethods) file->base.pMethods = methods();
    return rc;
  }
  static int xDelete(sqlite3_vfs* v, const char* n, int s) { return base(v)->xDelete(base(v), n, s); }
  static int xAccess(sqlite3_vfs* v, const char* n, int fl, int* r) { return base(v)->xAccess(base(v), n, fl, r); }
  static int xFullPathname(sqlite3_vfs* v, const char* n, int sz, char* out) {
    return base(v)->xFullPathname(base(v), n, sz, out);
  }
  static int xRandomness(sqlite3_vfs* v, int n, char* out) { return base(v)->xRandomness(base(v), n, out); }
  static int xSleep(sqlite3_vfs* v, int us) { return base(v)->xSleep(base(v), us); }
  static int xCurrentTime(sqlite3_vfs* v, double* t) { return base(v)->xCurrentTime(base(v), t); }
  static int xGetLastError(sqlite3_vfs* v, int n, char* out) { return base(v)->xGetLastError(base(v), n, out); }
  static int xCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* t) {
    return base(v)->xCurrentTimeInt64(base(v), t);
  }

  static const char* registerOnce() {
    // SQLite keeps the pointer after registration, so the object must be static. Zeroing leaves
    // the slots not set below, such as those for loading extensions, null.
    static sqlite3_vfs vfs {};
    sqlite3_vfs* def = sqlite3_vfs_find(nullptr);
    vfs.iVersion = 2;
    // Room for both handles in one block; without the second part xOpen would write past the end
    // of it.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + def->szOsFile;
    vfs.mxPathname = def->mxPathname;
    vfs.zName = "bv-fault";
    vfs.pAppData = def;
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
  }
};

}  // namespace bv::test
