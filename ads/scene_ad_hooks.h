#pragma once
// Connects the match scene's ad calls on the way home (the banner, and the
// interstitial after a match without a watched video) to the context's ad
// service. Every scene carries one beside its AdManager; in scenes without a
// table it does nothing.
#include "platform/engine/component.h"

namespace tablaro {

class SceneAdHooks : public Behaviour {
  public:
    void start() override;
};

}  // namespace tablaro
