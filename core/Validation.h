// Helpers for the checks a scene's data gets at load: one message per
// problem, naming the object and field ("Shop.carsRoot must be set").
#pragma once

#include <string>
#include <vector>

#include "core/Ref.h"

namespace bv::check {

using Errors = std::vector<std::string>;

// A float as its shortest exact text ("0", "2.5"), as messages quote values.
std::string num(float v);

// Adds "<where>.<field> must be set" when the reference is empty.
template <class T>
bool required(Errors& e, const Ref<T>& r, const std::string& where, const char* field) {
  if (ObjectTable::get(r.raw())) return true;
  e.push_back(where + "." + field + " must be set");
  return false;
}

}  // namespace bv::check
