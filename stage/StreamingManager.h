// The streaming root: every spawned clone is a direct child of this object.
// Each physics step it switches children on once the car's look-ahead
// reaches their rear and destroys them once the look-behind passes their
// front, so only the stretch around the car lives.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class CourseObject;
class GameObject;
class vehicleController;

class StreamingManager : public Comp<StreamingManager> {
 public:
  Ref<vehicleController> playerCar;  // found on start; replaced at every car swap

  void onStart() override;
  void physicsTick() override;
  void visitRefs(RefVisitor& v) override { v(playerCar); }

 private:
  // The CourseObject of child i as last looked up (children only shift when
  // one goes), so the pass does not search every child's components every step.
  struct Entry {
    RawRef child;                     // the child last seen at this index
    Ref<CourseObject> courseObject;   // what the lookup found then
    CourseObject* found = nullptr;    // the same, as a pointer
    uint32_t version = 0;             // the child's componentsVersion() at the lookup
    bool fresh = false;               // found and version are from that lookup
  };
  // How far on a child's old entry may sit after children before it went.
  static constexpr size_t kLookAhead = 16;
  CourseObject* courseObjectOf(size_t index, GameObject& child);
  CourseObject* lookUp(size_t index, GameObject& child);  // all other cases
  std::vector<Entry> cache_;
};

}  // namespace bv
