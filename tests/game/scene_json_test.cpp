// The scene file's JSON layer: the quick reader must build nlohmann's tree
// (or leave the text to nlohmann, whose message stands), and a node over
// layered objects must read exactly what merge_patch would have merged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/JsonNode.h"
#include "scene/JsonRead.h"
#include "scene_support.h"

namespace bv::test {
namespace {

using namespace std::string_literals;

// Equal trees down to each number's type and each object's key order
// (Json's own == takes 1 and 1.0, or 1u and 1, as equal).
::testing::AssertionResult sameTree(const Json& a, const Json& b, const std::string& at = "") {
  // nlohmann keeps signed, unsigned and floating numbers as three types, so this check tells 1, 1u
  // and 1.0 apart before any value is compared. Past it both sides share one type, and the
  // branches below need to ask only about `a`.
  if (a.type() != b.type())
    return ::testing::AssertionFailure() << at << ": " << a.dump() << " is not of the type of " << b.dump();
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": " << a.size() << " keys, not " << b.size();
    // Both iterators step together, so keys are compared by position and a different order fails
    // even when the contents agree. The size check above is what keeps `ib` from running past its
    // end.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key()) return ::testing::AssertionFailure() << at << ": key " << ia.key() << ", not " << ib.key();
      // The path grows on the way down, so a mismatch deep in the tree reports a place such as
      // `.a[2].b`. The first failure is returned at once.
      if (auto r = sameTree(ia.value(), ib.value(), at + "." + ia.key()); !r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": " << a.size() << " items, not " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
      if (auto r = sameTree(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
    return ::testing::AssertionSuccess();
  }
  // Only strings, booleans, nulls and numbers of one and the same type get here, so nlohmann's
  // comparison has no mixed number types left to treat as equal.
  if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " is not " << b.dump();
  return ::testing::AssertionSuccess();
}

// The reference for both reader tests: no callback, exceptions on, comments ignored. Exceptions
// must stay on, because the refusal test compares the text of what is thrown.
Json nlohmannTree(const std::string& text) { return Json::parse(text, nullptr, true, true); }

TEST(SceneJsonRead, TheShippedFileTakesTheQuickRoadToNlohmannsTree) {
  const std::string text = shippedSceneText();
  Json quick;
  // Fatal, because a false return means the text was left to nlohmann and `quick` holds nothing
  // worth comparing. Comparing trees through readJson() alone would not show which road was taken.
  ASSERT_TRUE(readPlainJson(text, quick));
  EXPECT_TRUE(sameTree(quick, nlohmannTree(text)));
}

TEST(SceneJsonRead, PlainTextGivesNlohmannsTreeToTheLastNumberType) {
  // The integers sit on both sides of the 64-bit limits: 18446744073709551615 is the largest
  // unsigned value and one more becomes a double, while -9223372036854775808 is the smallest
  // signed value and one less becomes a double. In the comment line, `// e\r` ends at the carriage
  // return, so "b" after it is still read as a key. The last text nests 63 lists around an object,
  // 64 levels in all.
  const std::vector<std::string> plain = {
      "{}", "[]", " \t\r\n{\"a\": 1}\n\n", "{\"a\":[]}", "{\"a\":{}}", "[1,[2,[3,{}]]]",
      // numbers: unsigned without a sign, signed with one, double once past 64 bits
      "[0, -0, 7, -7, 18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[0.0, -0.0, 1.5, -2.25e-3, 1E5, 1e+5, 2e-5, 0.1, 123456789012345678901234567890, 1.7976931348623157e308]",
      "[2.2250738585072014e-308, 0.30000000000000004, 9007199254740993, 1.00000000000000011102230246251565]",
      "[true, false, null, \"\", \"a b\", \"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\", \"\x7f\"]",
      // comments wherever whitespace may go
      "// lead\n{ /* a */ \"a\" /* b */ : /* c */ 1 /* d */ , // e\r \"b\": [ /**/ 2 /***/ ] } // tail",
      "{\"a\":1} /* close */", "{\"a\":1}//", "{\"a\": \"// not a comment /* nor this */\"}",
      // many keys, none repeated (the repeat test sorts them)
      "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k10\":10}",
      // the deepest nesting a scene file may use
      std::string(63, '[') + "{}" + std::string(63, ']'),
  };
  for (const std::string& text : plain) {
    SCOPED_TRACE(text);
    Json quick;
    ASSERT_TRUE(readPlainJson(text, quick)) << "left to nlohmann";
    EXPECT_TRUE(sameTree(quick, nlohmannTree(text)));
    // readJson() is the entry that chooses between the two roads, so it has to give the same tree
    // for a text the quick reader takes.
    EXPECT_TRUE(sameTree(readJson(text), nlohmannTree(text)));
  }
}

TEST(SceneJsonRead, WhatItLeavesToNlohmannGetsNlohmannsTreeOrMessage) {
  // Two texts hold a NUL on purpose. The `s` suffix and the explicit length 8 (seven characters of
  // JSON plus the NUL) keep it, where a plain literal would end before it. 64 lists around an
  // object make 65 levels, one more than the deepest text of the test above.
  const std::vector<std::string> texts = {
      // nlohmann reads these; the quick road does not
      "{\"a\":\"\\u00e9\\ud83d\\ude00\"}", "{\"a\":\"\xc3\xa9\"}", "\xef\xbb\xbf{\"a\":1}", "{\"a\":1,\"a\":2}",
      "{\"a\":{\"b\":1},\"c\":0,\"a\":{\"d\":2}}",
      "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k0\":9}", "{\"a\":1e-400}",
      "{\"a\":4.9e-324}", "{\"a\":1}// a NUL ends this comment\0"s,
      std::string(64, '[') + "{}" + std::string(64, ']'), std::string(100000, '[') + std::string(100000, ']'),
      // and refuses these
      "", " ", "{", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "[1,]", "{\"a\":1}x", "{\"a\":01}", "{\"a\":1.}",
      "{\"a\":.5}", "{\"a\":+1}", "{\"a\":1e}", "{\"a\":-}", "{\"a\":tru}", "{\"a\":nul}", "{\"a\" 1}", "{1:2}",
      "{\"a\":1e999}", "{\"a\":\"\x01\"}", "{\"a\":\"\\x\"}", "{\"a\":\"\xff\"}", "{\"a\":\"open}", "/ {}", "{} /",
      "{} /* open", std::string("{\"a\":1}\0", 8), "\xef\xbb{}",
  };
  for (const std::string& text : texts) {
    // Cut to 60 characters because one of the texts is 200000 brackets long.
    SCOPED_TRACE(text.substr(0, 60));
    Json quick;
    EXPECT_FALSE(readPlainJson(text, quick)) << "the quick road took it";
    // An empty message stands for a text that parsed. Comparing the two strings therefore checks
    // both that the roads agree on accepting the text and that they refuse it in the same words.
    std::string expected, got;
    Json want, have;
    try {
      // The common base class is caught because refusals come in more than one type: a syntax
      // error is a parse_error, while 1e999 is a number out of range.
      want = nlohmannTree(text);
    } catch (const nlohmann::json::exception& e) {
      expected = e.what();
    }
    try {
      have = readJson(text);
    } catch (const nlohmann::json::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, expected);
    // (A tree too deep to compare by recursion is compared by its depth.)
    if (expected.empty() && jsonDepth(want) > kMaxJsonDepth) {
      EXPECT_EQ(jsonDepth(have), jsonDepth(want));
    } else if (expected.empty()) {
      EXPECT_TRUE(sameTree(have, want));
    }
  }
}

// ---- layered nodes -------------------------------------------------------------

// Reads every key of `n` as the node over `merged` would: same keys, same
// values, nested objects the same way down.
void expectReadsAs(JsonNode& n, const Json& merged) {
  // Walks the merged tree rather than the node, so a key the node lacks fails here, and a key it
  // has too many is left unread for done() to find at the end.
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    SCOPED_TRACE(n.at(it.key()));
    ASSERT_TRUE(n.has(it.key()));
    if (it.value().is_object()) {
      JsonNode child = n.object(it.key());
      expectReadsAs(child, it.value());
    } else {
      // A key whose merged value is JSON null must still give a pointer to that null; a null
      // pointer would mean the key is absent.
      ASSERT_NE(n.value(it.key()), nullptr);
      EXPECT_TRUE(sameTree(*n.value(it.key()), it.value()));
    }
  }
  // Comes after the loop because done() throws for a key nobody has read. Nested objects get the
  // same check through the recursion.
  EXPECT_NO_THROW(n.done()) << "a key beyond the merged ones";
}

// The keys of `n` come in the order of `merged`: done() names each in turn
// as the first unread one.
void expectKeyOrder(const std::vector<const Json*>& layers, bool baseBelow, bool skipLike, const Json& merged) {
  std::vector<std::string> keys;
  for (auto it = merged.begin(); it != merged.end(); ++it) keys.push_back(it.key());
  for (size_t i = 0; i < keys.size(); ++i) {
    // Each round needs a fresh node, since the keys accepted in one round would still count as
    // read in the next. With merged keys a, b, c and i = 1, only a is accepted and done() must
    // name `o.b`.
    JsonNode n(layers.data(), static_cast<int>(layers.size()), baseBelow, skipLike, "o");
    for (size_t k = 0; k < i; ++k) n.accept(keys[k]);
    try {
      n.done();
      ADD_FAILURE() << "no unread key after " << i << " of " << keys.size();
    } catch (const DataError& e) {
      EXPECT_EQ(e.message, "o." + keys[i] + ": unknown key");
    }
  }
}

struct MergeCase {
  const char* what;
  std::vector<const char*> layers;  // lowest first
  // True when the lowest layer is a complete object taken as it stands, its nulls included. False
  // when that layer is a patch too, merged onto an empty object, so that its nulls vanish.
  bool baseBelow;
};

TEST(SceneJsonNode, LayersReadAsMergePatchWouldMergeThem) {
  const std::vector<MergeCase> cases = {
      {"keys of the top replace, new ones follow",
       {R"({"a":1,"b":[1,2],"c":"x"})", R"({"c":"y","d":true,"a":2.5})"}, true},
      {"a null drops the key, even a nested object",
       {R"({"a":1,"b":{"x":1},"c":3})", R"({"b":null,"a":null,"z":null})"}, true},
      {"a dropped key laid again comes last",
       {R"({"a":1,"b":2,"c":3})", R"({"a":null})", R"({"a":4})"}, true},
      {"objects merge key by key, their nulls too",
       {R"({"o":{"x":1,"y":{"p":1,"q":2},"z":3}})", R"({"o":{"y":{"q":null,"r":3},"z":null,"w":4}})"}, true},
      {"an object over a value, a value over an object",
       {R"({"a":5,"b":{"x":1},"c":null})", R"({"a":{"k":null,"m":1},"b":[1],"c":{"n":null,"o":{"p":null}}})"}, true},
      {"the base's own nulls stay; a patch's nulls laid over nothing go",
       {R"({"a":null,"o":{"n":null,"x":1}})", R"({"p":{"q":null,"r":{"s":null}}})"}, true},
      {"a patch laid over an empty object",
       {R"({"a":null,"o":{"n":null,"m":{"k":null,"j":1}},"l":[null]})"}, false},
      {"many layers, each over the last",
       {R"({"a":1,"o":{"x":1}})", R"({"o":{"y":2},"a":null})", R"({"o":{"x":null},"b":1})", R"({"a":{"q":1},"o":{"z":3}})"},
       true},
      {"a value between objects cuts the merge below it",
       {R"({"o":{"x":1,"y":2}})", R"({"o":7})", R"({"o":{"z":3}})"}, true},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Json> trees;
    for (const char* t : c.layers) trees.push_back(Json::parse(t));
    // With a base, merging starts from tree 0 and applies the patches from index 1. Without one it
    // starts from {} and applies them from index 0. In the case of the dropped key, {a,b,c} loses
    // a to the null and gains it again behind c, giving b, c, a.
    Json merged = c.baseBelow ? trees[0] : Json::object();
    for (size_t i = c.baseBelow ? 1 : 0; i < trees.size(); ++i) merged.merge_patch(trees[i]);
    std::vector<const Json*> layers;
    // The pointers are taken in a loop of their own, once `trees` is full, because a push_back
    // that reallocates would leave earlier pointers dangling.
    for (const Json& t : trees) layers.push_back(&t);

    JsonNode n(layers.data(), static_cast<int>(layers.size()), c.baseBelow, false, "o");
    expectReadsAs(n, merged);
    expectKeyOrder(layers, c.baseBelow, false, merged);
    // A merged object handed out whole is the merged value.
    for (auto it = merged.begin(); it != merged.end(); ++it) {
      JsonNode m(layers.data(), static_cast<int>(layers.size()), c.baseBelow, false, "o");
      EXPECT_TRUE(sameTree(*m.value(it.key()), it.value())) << it.key();
    }
  }
}

TEST(SceneJsonNode, ModelLayersLeaveOutTheirLikeKeys) {
  const Json model = Json::parse(R"({"name":"m","box":[1,2,3],"o":{"like":"kept","x":1}})");
  const Json middle = Json::parse(R"({"like":"model","o":{"y":2},"name":null})");
  const Json top = Json::parse(R"({"like":"middle","at":[0,0,1],"box":[2,2,2]})");
  const std::vector<const Json*> layers = {&model, &middle, &top};
  Json merged = model;
  for (const Json* p : {&middle, &top}) {
    Json patch = *p;
    // "like" is erased from the top level of each patch only, which is what skipLike must amount
    // to. The merged result has box [2,2,2], an o with "like", x and y, and at; the null removes
    // name.
    patch.erase("like");
    merged.merge_patch(patch);
  }
  JsonNode n(layers.data(), 3, true, true, "o");
  EXPECT_FALSE(n.has("like"));
  expectReadsAs(n, merged);
  expectKeyOrder(layers, true, true, merged);
  // Below the top level "like" is an ordinary key.
  JsonNode o = JsonNode(layers.data(), 3, true, true, "o").object("o");
  EXPECT_TRUE(o.has("like"));
}

TEST(SceneJsonNode, MessagesShowTheMergedValue) {
  const Json base = Json::parse(R"({"size":{"x":1,"y":2}})");
  const Json top = Json::parse(R"({"size":{"y":null,"z":3}})");
  const std::vector<const Json*> layers = {&base, &top};
  JsonNode n(layers.data(), 2, true, false, "car");
  try {
    n.num("size");
    // Without this line the test would also pass if num() threw nothing. The expected text shows y
    // gone and z added, so the message has to print the merged object and not one layer of it.
    FAIL() << "an object read as a number";
  } catch (const DataError& e) {
    EXPECT_EQ(e.message, R"(car.size must be a number, got {"x":1,"z":3})");
  }
}

}  // namespace
}  // namespace bv::test
