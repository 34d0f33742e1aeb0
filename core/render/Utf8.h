// UTF-8 text to code points, for the renderer's glyph lookups and for tests.
// Labels carry non-ASCII signs ("×", "÷"); a font must have their glyphs.
#pragma once

#include <string>
#include <string_view>

namespace bv {

constexpr char32_t kReplacementChar = 0xFFFD;

// Each malformed sequence (a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate, a value above U+10FFFF) gives one U+FFFD; the
// decoding goes on after it.
std::u32string decodeUtf8(std::string_view s);

}  // namespace bv
