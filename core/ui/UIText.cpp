#include "core/ui/UIText.h"

namespace bv {

void UIText::setText(std::string t) { text_ = std::move(t); }

void UIText::setFontSize(int px) { fontSize_ = px < 0 ? 0 : px; }

}  // namespace bv
