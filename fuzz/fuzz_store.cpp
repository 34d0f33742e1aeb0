// libFuzzer target: the settings store opening whatever it finds on disk.
//
// The input is the bytes of settings.db, optionally followed by the marker
// kWalMarker and the bytes of its -wal log. Each run lays them in an empty
// directory, opens the store, reads it, writes one key, flushes, and opens
// it again. Beyond "no crash, no leak", it checks what the player relies on:
// a store always comes back, and on disk (this directory takes writes); every
// message is one line; a file that is moved aside is kept byte for byte; a
// write that the store took is there after the reopen, with everything else
// it held.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/SqliteStore.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWalMarker = "\n--BV-WAL--\n";
constexpr const char* kKey = "fuzz.written";

[[noreturn]] void fault(const std::string& what) {
  fprintf(stderr, "fuzz_store: %s\n", what.c_str());
  abort();
}

// One directory for the whole run, emptied before each input and removed at
// exit (a crash leaves it for a look). TMPDIR picks its place
// (scripts/fuzz.sh points it at a RAM disk: the store syncs).
const fs::path& workDir() {
  static const fs::path dir = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bv-fuzz-store-XXXXXX";
    if (!mkdtemp(pattern.data())) fault("cannot make a work directory under " + pattern);
    return fs::path(pattern);
  }();
  static const bool cleanup = atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }) == 0;
  (void)cleanup;
  return dir;
}

void clearDir(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path(), ec);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fault("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files the store moved aside ("settings.db.bad-..."), sorted.
std::vector<std::string> movedAside(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("settings.db.bad-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void oneLine(const std::string& message, const char* what) {
  if (message.find_first_of("\r\n") != std::string::npos) fault(std::string(what) + " spans lines: " + message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find(kWalMarker);
  const std::string_view mainBytes = input.substr(0, cut);
  const bool hasWal = cut != std::string_view::npos;
  const std::string_view walBytes = hasWal ? input.substr(cut + kWalMarker.size()) : std::string_view();

  const fs::path& dir = workDir();
  clearDir(dir);
  const std::string path = (dir / "settings.db").string();
  writeFile(path, mainBytes);
  if (hasWal) writeFile(path + "-wal", walBytes);

  std::vector<std::pair<std::string, int>> expected;
  {
    auto r = bv::SqliteStore::open(path);
    if (!r.store) fault("open returned no store");
    oneLine(r.message, "the open message");
    oneLine(r.store->lastError(), "lastError()");
    // The directory here always takes writes: whatever the bytes, the store
    // must end up on disk (in the file, or fresh after moving it aside).
    // Memory-only is for a device that refuses writes, and it would stay so
    // at every start.
    if (!r.store->persistent()) fault("the store opened memory-only: " + r.message);

    // A file moved aside keeps exactly what it held, and so does its log.
    const std::vector<std::string> moved = movedAside(dir);
    if (!moved.empty()) {
      if (r.message.find(moved.front()) == std::string::npos) fault("the message does not name " + moved.front());
      if (readFile(dir / moved.front()) != mainBytes) fault("the moved-aside file differs from the original");
      const bool walMoved = moved.size() > 1 && moved[1] == moved[0] + "-wal";
      if (walMoved && readFile(dir / moved[1]) != walBytes) fault("the moved-aside log differs from the original");
      if (moved.size() > (walMoved ? 2u : 1u)) fault("more than one file was moved aside");
      if (!r.store->all().empty()) fault("a fresh store after a move is not empty");
    }

    auto& s = *r.store;
    const int value = static_cast<int>(size * 2654435761u);
    s.set(kKey, value);
    if (s.get(kKey) != value) fault("a value just set does not read back");
    s.flush();
    // A file the store took as its own must take its writes and its flush.
    if (!s.persistent()) fault("a write turned the store memory-only: " + s.lastError());
    if (!s.lastError().empty()) fault("the flush failed: " + s.lastError());
    expected = s.all();
  }

  // Reopen: what reached the disk is all there, and the file is now ours.
  const size_t movedBefore = movedAside(dir).size();
  auto again = bv::SqliteStore::open(path);
  if (!again.store) fault("reopen returned no store");
  oneLine(again.message, "the reopen message");
  if (!again.store->persistent()) fault("a store that took its writes reopened memory-only: " + again.message);
  if (movedAside(dir).size() != movedBefore) fault("the store's own file was moved aside: " + again.message);
  if (again.store->all() != expected) fault("the reopened store differs from what was written");
  return 0;
}
