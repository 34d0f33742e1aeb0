/*
 * Equal text leaves the string untouched; a negative font size becomes 0.
 */
#include "core/ui/UIText.h"

namespace bv {

void UIText::setText(std::string_view t) {
  if (text_ != t) text_.assign(t);
}

void UIText::setFontSize(int px) { fontSize_ = px < 0 ? 0 : px; }

}  // namespace bv
