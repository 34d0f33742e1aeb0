// The screens: a tree of widgets laid out in the 540 x 960 reference frame,
// with the bindings and button actions of SceneBindings.h checked.
#include <map>

#include "scene/SceneBindings.h"
#include "scene/SceneParse.h"

namespace bv {

namespace {

// One instance is shared by the whole widget tree, so a duplicate binding is noticed even between
// different panels, and parseUi can tell at the end what was never bound or used.
struct UiCheck {
  std::map<std::string, std::string> bound;  // binding -> path of the widget
  std::map<std::string, std::string> used;   // action -> path of a button
};

// The result points into the table that sceneBindings() returns, so that table must outlive the
// call. An unknown name gives null.
const BindingInfo* findBinding(std::string_view name) {
  for (const BindingInfo& b : sceneBindings())
    if (b.name == name) return &b;
  return nullptr;
}

bool findAction(std::string_view name) {
  for (const ActionInfo& a : sceneActions())
    if (a.name == name) return true;
  return false;
}

// Object accepts every widget and is the only need a panel can meet. A BindKind added without a
// case here would end at false, so no widget would fit it.
bool kindFits(BindKind need, WidgetKind have) {
  switch (need) {
    case BindKind::Object: return true;
    case BindKind::Text: return have == WidgetKind::Text;
    case BindKind::Image: return have == WidgetKind::Image;
    case BindKind::Button: return have == WidgetKind::Button;
    case BindKind::Slider: return have == WidgetKind::Slider;
    case BindKind::Scrollbar: return have == WidgetKind::Scrollbar;
  }
  return false;
}

// The article is part of the text because it completes the message "needs a button" or "needs an
// image".
const char* kindName(BindKind k) {
  switch (k) {
    case BindKind::Object: return "a widget";
    case BindKind::Text: return "a text";
    case BindKind::Image: return "an image";
    case BindKind::Button: return "a button";
    case BindKind::Slider: return "a slider";
    case BindKind::Scrollbar: return "a scrollbar";
  }
  return "a widget";
}

// Both parts must lie within 0..1, ends included. An absent key is not judged, as its default is
// already in range.
void unitRange(JsonNode& n, std::string_view key, Vec2 v) {
  if (n.has(key) && (v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1))
    n.fail(key, "must hold values within 0..1, got [" + numText(v.x) + ", " + numText(v.y) + "]");
}

// Reads one widget and, by recursion, everything below it. The path grows on the way down, as in
// ui[0].children[2], so each message names the exact widget. topLevel is true only for calls from
// parseUi.
WidgetData parseWidget(ParseContext& c, const Json& raw, const std::string& path, bool topLevel, UiCheck& check) {
  JsonNode n = c.withModel(raw, path);
  WidgetData w;
  w.name = n.str("name");
  // The position in the list is cast to WidgetKind, so the names must stay in the order of that
  // enum. The same holds for the other choice() casts below.
  w.kind = static_cast<WidgetKind>(n.choice("type", {"panel", "text", "image", "button", "slider", "scrollbar"}));
  if (n.has("anchor")) {
    // "anchor" is short for a single point: both corners get the same value. Giving it along with
    // either corner is refused, since the two could disagree.
    w.anchorMin = w.anchorMax = n.vec2("anchor");
    unitRange(n, "anchor", w.anchorMin);
    if (n.has("anchorMin") || n.has("anchorMax")) n.fail("anchor", "cannot be given with anchorMin or anchorMax");
  } else {
    w.anchorMin = n.vec2("anchorMin", Vec2{0.5f, 0.5f});
    w.anchorMax = n.vec2("anchorMax", Vec2{0.5f, 0.5f});
    unitRange(n, "anchorMin", w.anchorMin);
    unitRange(n, "anchorMax", w.anchorMax);
  }
  w.pivot = n.vec2("pivot", Vec2{0.5f, 0.5f});
  unitRange(n, "pivot", w.pivot);
  w.offset = n.vec2("offset", Vec2{});
  w.size = n.vec2("size", Vec2{100, 100});
  // Panels are see-through unless coloured; a text's colour is its ink.
  w.color = n.color("color", Color{1, 1, 1, w.kind == WidgetKind::Panel ? 0.0f : 1.0f});
  // Buttons, sliders and scrollbars take pointer hits by default; panels, texts and images must
  // ask for it.
  w.raycastTarget = n.flag("raycastTarget", w.kind == WidgetKind::Button || w.kind == WidgetKind::Slider ||
                                                 w.kind == WidgetKind::Scrollbar);
  w.shown = n.flag("shown", true);
  const bool texty = w.kind == WidgetKind::Text || w.kind == WidgetKind::Button;
  if (texty) {
    w.text = n.str("text", "");
    w.fontSize = n.integer("fontSize", 28);
    mustBeNotNegative(n, "fontSize", w.fontSize);
    // The default 4 counts from 0 and is "MiddleCenter".
    w.align = static_cast<TextAnchor>(n.choice("align",
                                               {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                                "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"},
                                               4));
    w.textColor = n.color("textColor", Color{1, 1, 1, 1});
  }
  if (w.kind == WidgetKind::Image) {
    w.sprite = n.str("sprite", "");
    w.fill = static_cast<UIImage::Fill>(n.choice("fill", {"None", "Horizontal", "Vertical", "Radial360"}, 0));
    w.fillAmount = n.num("fillAmount", 1);
    if (n.has("fillAmount") && (w.fillAmount < 0 || w.fillAmount > 1))
      n.fail("fillAmount", "must be within 0..1, got " + numText(w.fillAmount));
  }
  if (w.kind == WidgetKind::Slider) {
    w.minValue = n.num("min", 0);
    w.maxValue = n.num("max", 1);
    // A slider without a value starts at its low end: with min 5 it starts at 5. The value is not
    // compared with the range here.
    w.value = n.num("value", w.minValue);
    w.wholeNumbers = n.flag("wholeNumbers", false);
    if (n.has("max") && !(w.maxValue >= w.minValue)) n.fail("max", "must be >= min, got " + numText(w.maxValue));
  }
  if (w.kind == WidgetKind::Scrollbar) {
    w.steps = n.integer("steps", 0);
    w.handleSize = n.num("handleSize", 0.2f);
    w.value = n.num("value", 0);
    w.direction = static_cast<UIScrollbar::Direction>(
        n.choice("direction", {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"}, 0));
    mustBeNotNegative(n, "steps", w.steps);
    if (n.has("handleSize") && (w.handleSize < 0 || w.handleSize > 1))
      n.fail("handleSize", "must be within 0..1, got " + numText(w.handleSize));
  }

  w.bind = n.str("bind", "");
  if (n.has("bind")) {
    // The checks run from name to kind to level to duplicate. The later ones use b without a test,
    // so they rely on fail() not returning when the name is unknown.
    const BindingInfo* b = findBinding(w.bind);
    if (!b) n.fail("bind", "names no binding \"" + w.bind + "\" (see scene/SceneBindings.cpp)");
    if (!kindFits(b->kind, w.kind)) n.fail("bind", "\"" + w.bind + "\" needs " + kindName(b->kind));
    if (b->topLevel && !topLevel) n.fail("bind", "\"" + w.bind + "\" must be a top-level panel of ui");
    // emplace leaves an existing entry untouched, so on a duplicate it->second is still the path
    // of the widget that was bound first.
    auto [it, fresh] = check.bound.emplace(w.bind, path);
    if (!fresh) n.fail("bind", "\"" + w.bind + "\" is already bound by " + it->second);
  }
  w.action = n.str("action", "");
  if (n.has("action")) {
    if (w.kind != WidgetKind::Button) n.fail("action", "needs a button");
    if (!findAction(w.action)) n.fail("action", "names no action \"" + w.action + "\" (see scene/SceneBindings.cpp)");
    // Several buttons may share an action. Only the first path is kept, which is enough for the
    // required-action check in parseUi.
    check.used.emplace(w.action, path);
  }
  if (auto a = n.optObject("Animator")) w.animator = parseAnimator(*a);

  if (n.has("children")) {
    const Json& kids = *n.value("children");
    if (!kids.is_array()) n.fail("children", "must be a list of widgets");
    // Each child is known to be an object before the recursion. Children keep their file order and
    // share the same check, but can never count as top-level panels.
    for (size_t i = 0; i < kids.size(); ++i) {
      const std::string p = path + ".children[" + std::to_string(i) + "]";
      if (!kids[i].is_object()) throw DataError{p + " must be an object"};
      w.children.push_back(parseWidget(c, kids[i], p, false, check));
    }
  }
  n.done();
  return w;
}

}  // namespace

void parseUi(ParseContext& c, JsonNode& top) {
  // Returning here also skips the checks at the end, which would otherwise throw for the first
  // unbound name and hide the real cause.
  if (!top.has("ui")) {
    top.objects("ui");  // records the missing key
    return;
  }
  const Json& list = *top.value("ui");
  if (!list.is_array()) top.fail("ui", "must be a list of panels");
  UiCheck check;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string p = "ui[" + std::to_string(i) + "]";
    if (!list[i].is_object()) throw DataError{p + " must be an object"};
    c.data.ui.push_back(parseWidget(c, list[i], p, true, check));
  }
  // Runs only after the whole tree is read, since a binding may sit at any depth. Every binding in
  // the table must have a widget.
  for (const BindingInfo& b : sceneBindings())
    if (!check.bound.count(std::string(b.name)))
      throw DataError{"ui: no widget is bound to " + std::string(b.name) + " (give one \"bind\": \"" +
                      std::string(b.name) + "\")"};
  // Unlike bindings, only actions marked as required must appear on some button.
  for (const ActionInfo& a : sceneActions())
    if (a.required && !check.used.count(std::string(a.name)))
      throw DataError{"ui: no button has the action \"" + std::string(a.name) + "\""};
}

}  // namespace bv
