/*
 * A click that passes the state gate returns true even when no handler is registered.
 */
#include "core/ui/UIButton.h"

namespace bv {

bool UIButton::click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  onClick.invoke();
  return true;
}

}  // namespace bv
