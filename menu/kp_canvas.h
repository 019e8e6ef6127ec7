#pragma once
// The tall-screen switch of a canvas: on a screen at least twice as tall as
// wide (height / width in whole numbers above 1) the canvas's animator, which
// scales it for ordinary phones, is switched off.
#include "platform/engine/component.h"

namespace tablaro::KPModel {

class KPCanvas : public Behaviour {
public:
    void awake() override;
};

}  // namespace tablaro::KPModel
