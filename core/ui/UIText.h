// A text widget (score, gold, count-down). Plain data: the front end draws
// `text` (UTF-8) in the widget's rect at `fontSize` reference pixels in the
// widget colour, placed by `alignment`.
#pragma once

#include <string>
#include <string_view>

#include "core/render/TextAnchor.h"
#include "core/ui/Widget.h"

namespace bv {

class UIText : public Comp<UIText, Widget> {
 public:
  const std::string& text() const { return text_; }
  // Writes only when the text differs (most texts are set every frame).
  void setText(std::string_view t);
  int fontSize() const { return fontSize_; }
  void setFontSize(int px);  // 0 or more
  TextAnchor alignment = TextAnchor::MiddleCenter;

 private:
  std::string text_;
  int fontSize_ = 28;
};

}  // namespace bv
