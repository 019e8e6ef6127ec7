#pragma once
// Offers the rate-us prompt when the main menu starts, if LevelManager allows
// it: at most once a day, only after a match won in this run, never after the
// player chose to rate.
#include "platform/engine/component.h"

namespace tablaro {

class GameObject;

class RateUsHelper : public Behaviour {
public:
    GameObject* rateUsPanel = nullptr;
    void start() override;
};

}  // namespace tablaro
