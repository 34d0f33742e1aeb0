/*
 * Ties a uniquely named directory to an object's lifetime: made on request, deleted with its
 * contents by the destructor.
 */
#include "app/ScratchDataDir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace bv {

ScratchDataDir::~ScratchDataDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

bool ScratchDataDir::make(const std::string& what, std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  std::string pattern = ((ec ? std::filesystem::path("/tmp") : tmp) / ("brisvane-" + what + "-XXXXXX")).string();
  // mkdtemp fills in the X's inside pattern itself, so afterwards it holds the real path.
  if (!::mkdtemp(pattern.data())) {
    err << "brisvane: " << what << ": cannot make a scratch directory " << pattern << ": " << std::strerror(errno)
        << "\n";
    return false;
  }
  path_ = pattern;
  return true;
}

}  // namespace bv
