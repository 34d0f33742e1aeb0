// What a widget of the scene file can be bound to, and what a button can do.
//
// A widget's "bind" names the component field that the builder points at
// it ("UIManager.score1", "LevelUpManager.levelUpLV[2]"); a button's
// "action" names the operations a click runs ("start": the stage manager's
// BeginGame, then the in-game panel). The reader checks the names, the kind
// of widget each binding needs and that each binding is used once; the
// builder (SceneBuildUi.cpp) makes the connections.
#pragma once

#include <string_view>
#include <vector>

namespace bv {

// The widget a binding needs. Object takes any widget (the field is its object).
enum class BindKind { Object, Text, Image, Button, Slider, Scrollbar };

struct BindingInfo {
  std::string_view name;
  BindKind kind;
  bool topLevel = false;  // one of the eight panels: a direct child of the canvas
};

struct ActionInfo {
  std::string_view name;
  bool required;  // the scene must offer it somewhere
};

// Every binding; each must be used exactly once.
const std::vector<BindingInfo>& sceneBindings();
// Every action a button may have.
const std::vector<ActionInfo>& sceneActions();

}  // namespace bv
