/*
 * Decodes in one pass: the lead byte sets how many bytes follow and the least value that length
 * may carry, and the finished value is checked last.
 */
#include "core/render/Utf8.h"

namespace bv {

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  // A byte yields at most one code point, so this never regrows.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int need;
    char32_t cp, least;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      need = 1, cp = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      need = 2, cp = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      need = 3, cp = b0 & 0x07, least = 0x10000;
    } else {
      out.push_back(kReplacementChar);  // a continuation byte or 0xF8..0xFF
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    if (!ok) {
      // Resume at the byte that broke the sequence.
      out.push_back(kReplacementChar);
      i = j;
      continue;
    }
    // C0 80 decodes to 0, below its least of 0x80, so the whole pair becomes one U+FFFD.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    out.push_back(cp);
    i = j;
  }
  return out;
}

}  // namespace bv
