/*
 * Formats floats with std::to_chars, so the text ignores the locale.
 */
#include "core/Validation.h"

#include <charconv>

namespace bv::check {

std::string num(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace bv::check
