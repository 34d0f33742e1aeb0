/*
 * Reads JSON objects key by key, with type and range checks whose failures are thrown as DataError
 * carrying the key's dotted path. A node is either one plain object or a stack of patches laid
 * over each other as JSON merge patches, resolved one level at a time without copying the sources.
 * Each read marks its key; a required key that is absent is noted and a zero value returned. The
 * caller ends with done(), which turns unread keys and the noted absence into errors. Nodes hold
 * pointers into the source documents, which must outlive them.
 */
#include "scene/JsonNode.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>

namespace bv {

// Used for the numbers in error messages. Below 1e15 the cast to long long is exact, so 5.0 gives
// "5" and -0.0 gives "0"; fractions, larger values and NaN go to to_chars.
std::string numText(double v) {
  // Whole numbers as whole numbers ("100000", not "1e+05").
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
  char buf[40];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double, at most 24 characters, so 40 are enough and the error code needs no check.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string jsonText(const Json& j) {
  // Deep values are summarised: dumping them whole would recurse as deep.
  if (jsonDepth(j) > 3) return j.is_array() ? "[...]" : "{...}";
  std::string s = j.dump();
  // 37 characters plus the three dots keep the result at 40.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// Counts nested containers: a scalar gives 0, [1] gives 1, [[1]] gives 2. It walks with its own
// stack instead of recursing, so a hostile nesting depth cannot exhaust the call stack. Past the
// limit the result is only kMaxJsonDepth + 1, not the true depth.
int jsonDepth(const Json& j) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> todo{{&j, 1}};
  while (!todo.empty()) {
    auto [v, d] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d);
    if (d > kMaxJsonDepth) return d;  // deep enough to refuse; no need to go on
    for (const Json& e : *v) todo.push_back({&e, d + 1});
  }
  return deepest;
}

// Makes text fit on one line by writing control characters as escapes. Backslashes are not
// doubled, so the result is for display and cannot be turned back.
std::string oneLine(const std::string& s) {
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative, fall under the 0x20
  // test and get escaped; they pass through unchanged.
  for (unsigned char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Keeps pointers to j and its members, so j must outlive the node. get_ref throws if j is not an
// object, which is why callers here check the type first.
JsonNode::JsonNode(const Json& j, std::string path)
    : plain_(&j.get_ref<const Json::object_t&>()), path_(std::move(path)) {
  self_.at[0] = &j;
  self_.count = 1;
  for (const auto& m : *plain_) keyBits_ |= keyBit(m.first);
}

// Layers come lowest first. With baseBelow the lowest one is a complete object whose nulls are
// real values; without it that layer is a patch too, and its nulls drop keys. skipLike hides the
// "like" member of this level, so done() does not see it as unknown.
JsonNode::JsonNode(const Json* const* layers, int count, bool baseBelow, bool skipLike, std::string path)
    : skipLike_(skipLike), path_(std::move(path)) {
  // The layers go into a fixed array, so the count is checked before the copy. The message uses
  // path_ because path has already been moved from.
  if (count < 1 || count > kMaxLayers) throw DataError{path_ + ": too many layers to merge"};
  for (int i = 0; i < count; ++i) self_.at[static_cast<size_t>(i)] = layers[i];
  self_.count = count;
  self_.baseBelow = baseBelow;
  // plain_ exposes every member as it stands, so even a single layer has to go through merge()
  // when "like" must be hidden.
  if (self_.single() && !skipLike_) {
    plain_ = &layers[0]->get_ref<const Json::object_t&>();
    for (const auto& m : *plain_) keyBits_ |= keyBit(m.first);
    return;
  }
  merge();
  for (const Entry& e : entries_) keyBits_ |= keyBit(*e.key);
}

// One of 64 bits, from the key's length, first and last characters: "like" gives 4*31 + 108*7 +
// 101 = 981, and 981 & 63 = 21. Different keys may share a bit, so a set bit proves nothing, while
// a clear one proves the key absent. The empty key returns early because front() and back() need a
// character.
uint64_t JsonNode::keyBit(std::string_view key) {
  if (key.empty()) return 1;
  const auto mix = key.size() * 31 + static_cast<unsigned char>(key.front()) * 7 + static_cast<unsigned char>(key.back());
  return uint64_t{1} << (mix & 63);
}

// Resolves only this level. An object patched by another object stays a list of layers, merged
// when a child node or value is asked for. Over a complete {"a":1,"b":{"x":1}}, the patch
// {"a":null,"b":{"y":2}} drops a and leaves b with two layers.
void JsonNode::merge() {
  // The members merge_patch would leave, in its order: a key keeps the place
  // where it first came, a null drops it, an object is laid over an object,
  // anything else replaces what was there.
  auto isObject = [](const Layers& l) { return !l.single() || l.at[0]->is_object(); };
  for (int layer = 0; layer < self_.count; ++layer) {
    const Json& obj = *self_.at[static_cast<size_t>(layer)];
    // Members of a complete base are taken as they are, nulls included; the null rule below is for
    // patches.
    const bool whole = layer == 0 && self_.baseBelow;
    for (const auto& [k, v] : obj.get_ref<const Json::object_t&>()) {
      if (skipLike_ && k == "like") continue;
      Layers one;
      one.at[0] = &v;
      one.count = 1;
      if (whole) {
        entries_.push_back({&k, one});
        continue;
      }
      int e = -1;
      if (layer > 0)  // the lowest layer's own keys are distinct
        for (size_t i = 0; i < entries_.size() && e < 0; ++i)
          if (*entries_[i].key == k) e = static_cast<int>(i);
      if (v.is_null()) {
        // A key dropped here and set again by a later layer comes back at the end, not in its old
        // place.
        if (e >= 0) entries_.erase(entries_.begin() + e);
        continue;
      }
      if (v.is_object()) {
        if (e >= 0 && isObject(entries_[static_cast<size_t>(e)].value)) {
          Layers& l = entries_[static_cast<size_t>(e)].value;
          // Cannot overrun the array: each layer adds at most one value per key, and the
          // constructor has limited the number of layers.
          l.at[static_cast<size_t>(l.count++)] = &v;
          continue;
        }
        one.baseBelow = false;  // laid over nothing: its own nulls drop keys
      }
      // Replaces the value and any layers gathered so far, but keeps the key's position.
      if (e >= 0) entries_[static_cast<size_t>(e)].value = one;
      else entries_.push_back({&k, one});
    }
  }
}

int JsonNode::size() const { return static_cast<int>(plain_ ? plain_->size() : entries_.size()); }

const std::string& JsonNode::keyAt(int i) const {
  return plain_ ? plain_->begin()[i].first : *entries_[static_cast<size_t>(i)].key;
}

JsonNode::Layers JsonNode::layersAt(int i) const {
  if (!plain_) return entries_[static_cast<size_t>(i)].value;
  Layers l;
  l.at[0] = &plain_->begin()[i].second;
  l.count = 1;
  return l;
}

// Searches in a circle from hint_. After key 4 was found, asking for key 5 takes two comparisons,
// and asking for key 4 again takes one, which keeps has() followed by a read cheap. Returns -1
// when the key is absent.
int JsonNode::indexOf(std::string_view key) const {
  // Keys are mostly read in file order, and a key is often asked for again
  // right after its read: start where the last lookup ended.
  if (!(keyBits_ & keyBit(key))) return -1;
  const int n = size();
  for (int k = 0; k < n; ++k) {
    int i = hint_ + k;
    if (i >= n) i -= n;
    if (keyAt(i) == key) {
      hint_ = i;
      return i;
    }
  }
  return -1;
}

// The first 64 members are tracked in one word; the vector for the rest is allocated only when a
// member past them is read. Index 64 maps to slot 0.
void JsonNode::markRead(int i) {
  if (i < 64) {
    read_ |= uint64_t{1} << i;
    return;
  }
  if (readMore_.empty()) readMore_.resize(static_cast<size_t>(size() - 64));
  readMore_[static_cast<size_t>(i - 64)] = true;
}

bool JsonNode::isRead(int i) const {
  if (i < 64) return (read_ >> i) & 1;
  return !readMore_.empty() && readMore_[static_cast<size_t>(i - 64)];
}

// Gives one Json for a possibly layered value. A single layer is returned in place; otherwise a
// merged copy is built and owned by this node.
const Json& JsonNode::made(const Layers& l, bool skipLike) {
  if (l.single() && !skipLike) return *l.at[0];
  // As the merge would have made it: the lowest layer, each patch over it.
  Json m = l.baseBelow ? *l.at[0] : Json::object();
  for (int i = l.baseBelow ? 1 : 0; i < l.count; ++i) {
    const Json& patch = *l.at[static_cast<size_t>(i)];
    if (skipLike && patch.contains("like")) {
      Json p = patch;
      p.erase("like");
      m.merge_patch(p);
    } else {
      m.merge_patch(patch);
    }
  }
  // Each copy is held by its own pointer, so references handed out earlier stay valid when made_
  // grows.
  made_.push_back(std::make_unique<Json>(std::move(m)));
  return *made_.back();
}

// The layered constructor copies the pointers out of l, so the caller's Layers may be a local.
JsonNode JsonNode::node(const Layers& l, std::string path) const {
  if (l.single()) return JsonNode(*l.at[0], std::move(path));
  return JsonNode(l.at.data(), l.count, l.baseBelow, false, std::move(path));
}

std::string JsonNode::at(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

bool JsonNode::has(std::string_view key) const { return indexOf(key) >= 0; }

void JsonNode::fail(std::string_view key, const std::string& what) const { throw DataError{at(key) + " " + what}; }

void JsonNode::failHere(const std::string& what) const {
  throw DataError{(path_.empty() ? std::string("scene") : path_) + " " + what};
}

// Marks the key as read before its value is checked, and leaves out untouched when the key is
// absent.
bool JsonNode::look(std::string_view key, Layers& out) {
  const int i = indexOf(key);
  if (i < 0) return false;
  markRead(i);
  out = layersAt(i);
  return true;
}

// Null means the key is absent. A JSON null in a plain object is present, so a reader with a
// default rejects it instead of using the default.
const Json* JsonNode::find(std::string_view key) {
  Layers l;
  if (!look(key, l)) return nullptr;
  return &made(l, false);
}

const Json* JsonNode::value(std::string_view key) { return find(key); }

// Does not throw on an absent key, so that done() can first report an unknown one: with "widht"
// written for "width", the message names the misspelling. Only the first absence is kept, and the
// placeholder results mean nothing until done() has passed.
const Json* JsonNode::need(std::string_view key) {
  const Json* v = find(key);
  if (!v && missing_.empty()) missing_ = std::string(key);
  return v;
}

// Marks a key as known without looking at its value, so done() lets it through.
void JsonNode::accept(std::string_view key) {
  const int i = indexOf(key);
  if (i >= 0) markRead(i);
}

double JsonNode::number(std::string_view key, const Json& v) {
  if (!v.is_number()) fail(key, "must be a number, got " + jsonText(v));
  const double d = v.get<double>();
  // Checked as a double because the callers narrow to float: 1e39 is finite here but does not fit
  // one.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    fail(key, "must be a finite number, got " + jsonText(v));
  return d;
}

float JsonNode::num(std::string_view key) {
  const Json* v = need(key);
  return v ? static_cast<float>(number(key, *v)) : 0.0f;
}

float JsonNode::num(std::string_view key, float def) {
  const Json* v = find(key);
  return v ? static_cast<float>(number(key, *v)) : def;
}

int JsonNode::integer(std::string_view key) {
  const Json* v = need(key);
  if (!v) return 0;
  // Goes by how the number is written: 3.0 is a floating-point value in JSON and is refused.
  if (!v->is_number_integer()) fail(key, "must be an integer, got " + jsonText(*v));
  // Values above the int64_t range must be compared unsigned; read as int64_t,
  // 18446744073709551615 would become -1 and pass the range test.
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) fail(key, "is out of range, got " + jsonText(*v));
    return static_cast<int>(u);
  }
  const auto i = v->get<int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
    fail(key, "is out of range, got " + jsonText(*v));
  return static_cast<int>(i);
}

int JsonNode::integer(std::string_view key, int def) { return has(key) ? integer(key) : def; }

bool JsonNode::flag(std::string_view key) {
  const Json* v = need(key);
  if (!v) return false;
  if (!v->is_boolean()) fail(key, "must be true or false, got " + jsonText(*v));
  return v->get<bool>();
}

bool JsonNode::flag(std::string_view key, bool def) { return has(key) ? flag(key) : def; }

std::string JsonNode::str(std::string_view key) {
  const Json* v = need(key);
  if (!v) return {};
  if (!v->is_string()) fail(key, "must be a text, got " + jsonText(*v));
  return v->get<std::string>();
}

std::string JsonNode::str(std::string_view key, const std::string& def) { return has(key) ? str(key) : def; }

namespace {

// The numbers of an array of exactly `n` (or `n2`) numbers.
std::vector<double> numbers(JsonNode& node, std::string_view key, const Json& v, size_t n, size_t n2 = 0) {
  // n2 of 0 means that only n is accepted, so an empty list does not match through n2.
  const bool sizeOk = v.is_array() && (v.size() == n || (n2 && v.size() == n2));
  if (!sizeOk) {
    std::string want = n2 ? std::to_string(n) + " or " + std::to_string(n2) : std::to_string(n);
    node.fail(key, "must be a list of " + want + " numbers, got " + jsonText(v));
  }
  std::vector<double> out;
  for (size_t i = 0; i < v.size(); ++i) {
    const Json& e = v[i];
    if (!e.is_number()) node.fail(key, "must hold numbers only, got " + jsonText(e) + " at [" + std::to_string(i) + "]");
    const double d = e.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
      node.fail(key, "must hold finite numbers, got " + jsonText(e) + " at [" + std::to_string(i) + "]");
    out.push_back(d);
  }
  return out;
}

}  // namespace

Vec2 JsonNode::vec2(std::string_view key) {
  const Json* v = need(key);
  if (!v) return {};
  auto d = numbers(*this, key, *v, 2);
  return {static_cast<float>(d[0]), static_cast<float>(d[1])};
}

Vec2 JsonNode::vec2(std::string_view key, Vec2 def) { return has(key) ? vec2(key) : def; }

Vec3 JsonNode::vec3(std::string_view key) {
  const Json* v = need(key);
  if (!v) return {};
  auto d = numbers(*this, key, *v, 3);
  return {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
}

Vec3 JsonNode::vec3(std::string_view key, Vec3 def) { return has(key) ? vec3(key) : def; }

Color JsonNode::color(std::string_view key) {
  const Json* v = need(key);
  if (!v) return {};
  auto d = numbers(*this, key, *v, 3, 4);
  // An absent alpha becomes 1, so [1, 0.5, 0] is opaque.
  for (double c : d)
    if (c < 0 || c > 1) fail(key, "must hold colour values within 0..1, got " + jsonText(*v));
  return {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]),
          d.size() == 4 ? static_cast<float>(d[3]) : 1.0f};
}

Color JsonNode::color(std::string_view key, Color def) { return has(key) ? color(key) : def; }

std::vector<int> JsonNode::ints(std::string_view key) {
  const Json* v = need(key);
  std::vector<int> out;
  if (!v) return out;
  if (!v->is_array()) fail(key, "must be a list of integers, got " + jsonText(*v));
  for (size_t i = 0; i < v->size(); ++i) {
    const Json& e = (*v)[i];
    if (!e.is_number_integer()) fail(key, "must hold integers only, got " + jsonText(e) + " at [" + std::to_string(i) + "]");
    const auto x = e.get<int64_t>();
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
      fail(key, "holds a number out of range at [" + std::to_string(i) + "]");
    out.push_back(static_cast<int>(x));
  }
  return out;
}

std::vector<std::string> JsonNode::strings(std::string_view key) {
  const Json* v = need(key);
  std::vector<std::string> out;
  if (!v) return out;
  if (!v->is_array()) fail(key, "must be a list of texts, got " + jsonText(*v));
  for (size_t i = 0; i < v->size(); ++i) {
    const Json& e = (*v)[i];
    if (!e.is_string()) fail(key, "must hold texts only, got " + jsonText(e) + " at [" + std::to_string(i) + "]");
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<std::string> JsonNode::strings(std::string_view key, std::vector<std::string> def) {
  return has(key) ? strings(key) : def;
}

// Returns the position of the text in names, so the order of names is part of the caller's
// contract. The comparison is exact, including case.
int JsonNode::choice(std::string_view key, const std::vector<std::string_view>& names) {
  const std::string s = str(key);
  // str() has already noted the absent key; without this return its empty placeholder would be
  // reported as a wrong choice.
  if (!has(key)) return 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == s) return static_cast<int>(i);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + std::string(names[i]);
  fail(key, "must be one of " + list + ", got \"" + s + "\"");
}

int JsonNode::choice(std::string_view key, const std::vector<std::string_view>& names, int def) {
  return has(key) ? choice(key, names) : def;
}

JsonNode JsonNode::object(std::string_view key) {
  // Static because the returned node keeps a pointer to it. An absent object yields an empty node,
  // so the caller can go on reading placeholders until a done() reports the absence.
  static const Json kEmpty = Json::object();
  Layers l;
  if (!look(key, l)) {
    if (missing_.empty()) missing_ = std::string(key);
    return JsonNode(kEmpty, at(key));
  }
  // More than one layer can only come from objects laid over each other, so only a single layer
  // needs the type check.
  if (l.single() && !l.at[0]->is_object()) fail(key, "must be an object, got " + jsonText(*l.at[0]));
  return node(l, at(key));
}

// Unlike object(), leaves an absent key unrecorded, so done() does not complain about it.
std::optional<JsonNode> JsonNode::optObject(std::string_view key) {
  if (!has(key)) return std::nullopt;
  return object(key);
}

std::vector<JsonNode> JsonNode::objects(std::string_view key) { return objects(key, true); }

std::vector<JsonNode> JsonNode::objects(std::string_view key, bool required) {
  const Json* v = required ? need(key) : find(key);
  std::vector<JsonNode> out;
  if (!v) return out;
  if (!v->is_array()) fail(key, "must be a list of objects, got " + jsonText(*v));
  for (size_t i = 0; i < v->size(); ++i) {
    const Json& e = (*v)[i];
    const std::string p = at(key) + "[" + std::to_string(i) + "]";
    if (!e.is_object()) throw DataError{p + " must be an object, got " + jsonText(e)};
    // Lists are replaced whole by a patch, never layered, so e lies in the source document and the
    // new node does not depend on this one.
    out.emplace_back(e, p);
  }
  return out;
}

std::vector<std::pair<std::string, JsonNode>> JsonNode::members(std::string_view key) {
  std::vector<std::pair<std::string, JsonNode>> out;
  Layers l;
  if (!look(key, l)) {
    if (missing_.empty()) missing_ = std::string(key);
    return out;
  }
  if (l.single() && !l.at[0]->is_object())
    fail(key, "must be an object of named entries, got " + jsonText(*l.at[0]));
  // A temporary view of the entries. Its names are free, so done() is not called on it; the nodes
  // built from it point into the source documents and outlive it.
  const JsonNode m = node(l, at(key));
  out.reserve(static_cast<size_t>(m.size()));
  for (int i = 0; i < m.size(); ++i) {
    const std::string p = at(key) + "." + m.keyAt(i);
    const Layers e = m.layersAt(i);
    if (e.single() && !e.at[0]->is_object()) throw DataError{p + " must be an object, got " + jsonText(*e.at[0])};
    out.emplace_back(m.keyAt(i), m.node(e, p));
  }
  return out;
}

// Must be called after the last read: without it, unknown keys go unnoticed and absent required
// ones pass as zeros. Unknown keys are reported first, in member order.
void JsonNode::done() {
  const int n = size();
  for (int i = 0; i < n; ++i)
    if (!isRead(i)) throw DataError{at(keyAt(i)) + ": unknown key"};
  if (!missing_.empty()) throw DataError{at(missing_) + " is missing"};
}

void mustBePositive(const JsonNode& n, std::string_view key, double v) {
  // The has() test skips defaults and the placeholder of an absent key, which done() reports as
  // missing instead of out of range. Writing !(v > 0) rather than v <= 0 also refuses NaN; the
  // checks below follow the same pattern.
  if (n.has(key) && !(v > 0)) n.fail(key, "must be > 0, got " + numText(v));
}

void mustBeAtLeast(const JsonNode& n, std::string_view key, double v, double lo) {
  if (n.has(key) && !(v >= lo)) n.fail(key, "must be >= " + numText(lo) + ", got " + numText(v));
}

void mustBeWithin(const JsonNode& n, std::string_view key, double v, double lo, double hi) {
  if (n.has(key) && !(v >= lo && v <= hi)) n.fail(key, "must be within " + numText(lo) + ".." + numText(hi) + ", got " + numText(v));
}

// The limit applies to each component on its own, not to the vector's length: with limit 10, (10,
// 10, 10) passes.
void mustBeWithin(const JsonNode& n, std::string_view key, Vec3 v, double limit) {
  if (n.has(key) && !(std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit))
    n.fail(key, "must hold values within -" + numText(limit) + ".." + numText(limit) + ", got [" + numText(v.x) + ", " +
                    numText(v.y) + ", " + numText(v.z) + "]");
}

void mustBeNotNegative(const JsonNode& n, std::string_view key, double v) {
  if (n.has(key) && !(v >= 0)) n.fail(key, "must be >= 0, got " + numText(v));
}

}  // namespace bv
