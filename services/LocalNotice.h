// One reminder for LocalNotification: a delay measured from the moment the
// game loses focus, and the texts of the notification. Scene data only.
#pragma once

#include <string>

#include "core/Component.h"

namespace bv {

class LocalNotice : public Comp<LocalNotice> {
 public:
  int hours = 0;      // hours from losing focus to the notification
  int minutes = 0;    // further minutes
  int seconds = 0;    // further seconds
  std::string title;  // the notification's title
  std::string text;   // its body text
};

}  // namespace bv
