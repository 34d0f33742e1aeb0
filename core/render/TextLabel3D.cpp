/*
 * Stores a label's text and works out whether the label is drawn.
 */
#include "core/render/TextLabel3D.h"

namespace bv {

void TextLabel3D::setText(std::string t) { text_ = std::move(t); }

bool TextLabel3D::isDrawn() const { return visible && !text_.empty() && isActiveAndEnabled(); }

}  // namespace bv
