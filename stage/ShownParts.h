// Components on an object and below it as they are (or will be) once the
// object is shown: descendants hidden themselves, with what is under them,
// are left out, whatever the object's own ancestors are.
//
// Used instead of "active descendants" where a creation hook asks: the
// engine runs an object's creation hooks before its children are marked
// active in the hierarchy, so asking the hierarchy there finds nothing.
// The scene check uses it on templates still hidden in the scene.
#pragma once

#include <vector>

#include "core/GameObject.h"

namespace bv {

template <class T>
void collectShown(const GameObject& o, std::vector<T*>& out) {
  if (o.isDestroyed()) return;
  for (T* c : o.getComponents<T>()) out.push_back(c);
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) {
    const GameObject* k = t.child(i)->gameObject();
    if (k->activeSelf()) collectShown(*k, out);
  }
}

template <class T>
std::vector<T*> shownParts(const GameObject& o) {
  std::vector<T*> out;
  collectShown(o, out);
  return out;
}

}  // namespace bv
