#include "scene/JsonRead.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace bv {

namespace {

// Plain JSON with comments, read by recursive descent. Every function
// returns false to give up; nothing is reported from here.
class PlainReader {
 public:
  explicit PlainReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool read(Json& out) {
    if (!skipSpace() || !value(out, 1) || !skipSpace()) return false;
    return p_ == end_;
  }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Whitespace and comments, as nlohmann skips them.
  bool skipSpace() {
    while (p_ < end_) {
      const char c = *p_;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++p_;
        continue;
      }
      if (c != '/') return true;
      if (end_ - p_ < 2) return false;
      if (p_[1] == '/') {
        // Up to the end of the line; nlohmann also ends it at a NUL, which
        // is left to it.
        p_ += 2;
        while (p_ < end_ && *p_ != '\n' && *p_ != '\r') {
          if (*p_ == '\0') return false;
          ++p_;
        }
        if (p_ < end_) ++p_;
      } else if (p_[1] == '*') {
        const std::string_view rest(p_ + 2, static_cast<size_t>(end_ - p_ - 2));
        const size_t close = rest.find("*/");
        if (close == std::string_view::npos || rest.substr(0, close).find('\0') != std::string_view::npos) return false;
        p_ += 2 + close + 2;
      } else {
        return false;
      }
    }
    return true;
  }

  // `depth`: structures open around this value, itself included.
  bool value(Json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth);
      case '[': return array(out, depth);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': return literal("true", out, Json(true));
      case 'f': return literal("false", out, Json(false));
      case 'n': return literal("null", out, Json(nullptr));
      default: return number(out);
    }
  }

  bool literal(std::string_view word, Json& out, Json v) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  bool object(Json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++p_;
    const size_t first = pending_.size();
    if (!skipSpace()) return false;
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = Json::object();
      return true;
    }
    while (true) {
      std::string key;
      if (p_ == end_ || *p_ != '"' || !string(key) || !skipSpace()) return false;
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      Json v;
      if (!skipSpace() || !value(v, depth + 1) || !skipSpace()) return false;
      pending_.emplace_back(std::move(key), std::move(v));
      bool done = false;
      if (!nextItem('}', done)) return false;
      if (done) break;
    }
    // A repeated key keeps its first place and its last value in nlohmann's
    // tree: rare enough to leave to it.
    const size_t n = pending_.size() - first;
    if (n <= 8) {
      for (size_t i = first; i < pending_.size(); ++i)
        for (size_t k = i + 1; k < pending_.size(); ++k)
          if (pending_[i].first == pending_[k].first) return false;
    } else {
      keys_.clear();
      for (size_t i = first; i < pending_.size(); ++i) keys_.push_back(pending_[i].first);
      std::sort(keys_.begin(), keys_.end());
      if (std::adjacent_find(keys_.begin(), keys_.end()) != keys_.end()) return false;
    }
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(n);
    for (size_t i = first; i < pending_.size(); ++i)
      members.Json::object_t::Container::emplace_back(std::move(pending_[i].first), std::move(pending_[i].second));
    pending_.resize(first);
    return true;
  }

  // After a member or an item: a comma and the space after it (more to
  // come), or the closing bracket (done).
  bool nextItem(char close, bool& done) {
    if (p_ == end_) return false;
    if (*p_ == ',') {
      ++p_;
      return skipSpace();
    }
    if (*p_ != close) return false;
    ++p_;
    done = true;
    return true;
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++p_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    if (!skipSpace()) return false;
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      Json v;
      if (!value(v, depth + 1) || !skipSpace()) return false;
      items.push_back(std::move(v));
      bool done = false;
      if (!nextItem(']', done)) return false;
      if (done) return true;
    }
  }

  // ASCII text with the short escapes; \u and other bytes are left to nlohmann.
  bool string(std::string& out) {
    ++p_;
    while (true) {
      const char* run = p_;
      while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, p_);
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') return true;
      if (c != '\\' || p_ == end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
      }
    }
  }

  // JSON's number grammar. As nlohmann: a whole number without a sign is
  // unsigned, with one signed, and one too large for 64 bits a double.
  bool number(Json& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0') ++p_;
    else
      while (p_ < end_ && digit(*p_)) ++p_;
    const char* wholeEnd = p_;
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (whole) {
      uint64_t u = 0;
      bool fits = true;
      for (const char* d = start + (negative ? 1 : 0); d < wholeEnd && fits; ++d) {
        const auto x = static_cast<uint64_t>(*d - '0');
        if (u > (UINT64_MAX - x) / 10) fits = false;
        else u = u * 10 + x;
      }
      if (fits && !negative) {
        out = Json(u);
        return true;
      }
      constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;  // of INT64_MIN
      if (fits && u <= kMinMagnitude) {
        out = Json(u == kMinMagnitude ? INT64_MIN : -static_cast<int64_t>(u));
        return true;
      }
    }
    double d = 0;
    const auto r = std::from_chars(start, p_, d);
    // Out of range, or so small that reading it rounds: left to nlohmann.
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d) || (d != 0 && std::fabs(d) < DBL_MIN)) return false;
    out = Json(d);
    return true;
  }

  const char* p_;
  const char* end_;
  // Members of the objects being read, innermost last: each object takes
  // its own off the end, so no member is copied.
  std::vector<std::pair<std::string, Json>> pending_;
  std::vector<std::string_view> keys_;  // scratch for the repeated-key test
};

}  // namespace

bool readPlainJson(const std::string& text, Json& out) { return PlainReader(text).read(out); }

Json readJson(const std::string& text) {
  Json out;
  if (readPlainJson(text, out)) return out;
  return Json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
}

}  // namespace bv
