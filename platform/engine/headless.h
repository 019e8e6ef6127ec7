#pragma once
// Drives contexts without a window, on virtual time: tests and the simulator
// advance the clock frame by frame, so everything that falls due runs in the
// context's defined frame order.
#include <vector>

#include "platform/engine/context.h"

namespace tablaro {

constexpr float DEFAULT_FRAME_TIME = 1.0f / 60.0f;

// Runs frames of frameTime until at least `seconds` have passed.
void advance(Context& context, double seconds, float frameTime = DEFAULT_FRAME_TIME);
// Runs the contexts in lock step: each frame, every context in the given order.
void advance(const std::vector<Context*>& contexts, double seconds,
             float frameTime = DEFAULT_FRAME_TIME);
// Runs lock-step frames until pred() holds or maxSeconds have passed;
// answers whether pred() held.
template <class Pred>
bool advanceUntil(const std::vector<Context*>& contexts, Pred pred, double maxSeconds,
                  float frameTime = DEFAULT_FRAME_TIME) {
    double elapsed = 0;
    while (!pred()) {
        if (elapsed >= maxSeconds) return false;
        for (Context* c : contexts) c->tick(frameTime);
        elapsed += frameTime;
    }
    return true;
}

}  // namespace tablaro
