#include "platform/engine/headless.h"

namespace tablaro {

void advance(Context& context, double seconds, float frameTime) {
    advance(std::vector<Context*>{&context}, seconds, frameTime);
}

void advance(const std::vector<Context*>& contexts, double seconds, float frameTime) {
    // Count frames rather than add floats, so n seconds is always the same number of frames.
    const long frames = static_cast<long>(seconds / frameTime + 0.999);
    for (long i = 0; i < frames; ++i)
        for (Context* c : contexts) c->tick(frameTime);
}

}  // namespace tablaro
