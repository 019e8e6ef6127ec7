#pragma once
// Puts a world object at a place laid out for the screen: when its object
// starts, the object moves to the world point of `location` with z = 0.
#include "platform/engine/component.h"

namespace tablaro {

class GameObject;

class ViewPlacer : public Behaviour {
  public:
    GameObject* location = nullptr;
    void start() override;
};

}  // namespace tablaro
