/*
 * Reads, replaces and extends one file through POSIX calls, with enabled_ deciding whether the
 * disk is touched at all. replace() and appendLine() first pass ensureDir(), and a failure in them
 * ends in fail(), which logs it and switches the file off, so later calls return early. read()
 * stands apart: it hands its error to the caller and leaves the file enabled.
 */
#include "engine/sdk/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/sdk/IScreenCapture.h"

namespace bv {

namespace fs = std::filesystem;

namespace {

// write() may take fewer bytes than asked, so the loop moves on by what was taken until nothing is
// left. On false, errno still holds the cause for the caller.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DataFile::DataFile(const std::string& dir, const std::string& name, ILog& log, std::string owner)
    : dir_(dir), owner_(std::move(owner)), log_(log) {
  if (dir.empty()) return;
  if (!isPlainFileName(name)) {
    log_.line(owner_ + ": '" + name + "' is not a plain file name; keeping data in memory");
    return;
  }
  path_ = (fs::path(dir) / name).string();
  enabled_ = true;
}

DataFile::~DataFile() {
  if (appendFd_ >= 0) ::close(appendFd_);
}

void DataFile::disable() {
  enabled_ = false;
  // Setting the descriptor to -1 keeps the destructor from closing it again, when the number could
  // already belong to another file.
  if (appendFd_ >= 0) {
    ::close(appendFd_);
    appendFd_ = -1;
  }
}

// Returns false in every case so that callers can leave with `return fail(...)`.
bool DataFile::fail(const std::string& what, int err) {
  log_.line(owner_ + ": cannot " + what + ": " + std::strerror(err) + "; keeping data in memory from now on");
  disable();
  return false;
}

bool DataFile::ensureDir() {
  if (dirMade_) return true;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return fail("create the data directory " + dir_, ec.value());
  if (!fs::is_directory(dir_, ec)) return fail("use the data directory " + dir_, ENOTDIR);
  dirMade_ = true;
  return true;
}

std::optional<std::string> DataFile::read(std::string& error) const {
  error.clear();
  if (!enabled_) return std::nullopt;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file (or directory) is simply a first run.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    error = "cannot read " + path_ + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + path_ + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool DataFile::replace(const std::string& content) {
  if (!enabled_ || !ensureDir()) return false;
  const std::string tmp = path_ + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("write " + tmp, errno);
  if (!writeAll(fd, content.data(), content.size()) || ::fsync(fd) != 0) {
    // Saved first, because close() and unlink() may overwrite errno before fail() reports it.
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("write " + tmp, err);
  }
  // close() can report a delayed write error, so the rename waits for it and the old content stays
  // in place until then.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail("write " + tmp, err);
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail("replace " + path_, err);
  }
  return true;
}

bool DataFile::appendLine(const std::string& line) {
  if (!enabled_ || !ensureDir()) return false;
  // The descriptor stays open between calls, so the check for a torn last line runs only on
  // opening. O_RDWR is needed because pread() reads the last byte.
  if (appendFd_ < 0) {
    appendFd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (appendFd_ < 0) return fail("open " + path_, errno);
    struct stat st {};
    if (::fstat(appendFd_, &st) != 0) return fail("open " + path_, errno);
    if (st.st_size > 0) {
      char last = '\n';
      if (::pread(appendFd_, &last, 1, st.st_size - 1) != 1) return fail("read " + path_, errno);
      if (last != '\n' && !writeAll(appendFd_, "\n", 1)) return fail("write " + path_, errno);
    }
  }
  std::string whole = line;
  whole += '\n';
  if (!writeAll(appendFd_, whole.data(), whole.size())) return fail("write " + path_, errno);
  return true;
}

std::string DataFile::moveAside() {
  if (!enabled_) return {};
  const std::string aside = path_ + ".damaged";
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    fail("move " + path_ + " aside", errno);
    return {};
  }
  return aside;
}

}  // namespace bv
