// Reading the scene file's text into a Json tree (JSON with // and /* */
// comments).
//
// nlohmann's parser is the reference: its tree, and its message for a text
// it refuses. readJson takes a quicker road for the plain JSON a scene file
// is written in and builds the same tree; on anything else (escapes \u,
// bytes above 0x7f in strings, duplicate keys, numbers a double does not
// hold exactly as read, deep nesting, a byte order mark, any fault) it hands
// the whole text to nlohmann, so the result or the exception is nlohmann's.
//
// Internal to scene/: loadSceneDataFromText calls it.
#pragma once

#include <string>

#include "scene/JsonNode.h"

namespace bv {

// The tree of `text`, or nlohmann's parse exception (nlohmann::json::exception).
Json readJson(const std::string& text);

// The tree of `text` by the quick road alone; false where it gives up (the
// tree is then unspecified). For tests: where it succeeds, its tree must be
// nlohmann's.
bool readPlainJson(const std::string& text, Json& out);

}  // namespace bv
