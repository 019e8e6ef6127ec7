/*
 * Hands a behaviour's timers and background steps to the scheduler of its context, with the
 * behaviour itself as the owner. Names therefore belong to one behaviour, and destroying it can
 * drop all of its entries by owner alone.
 */
#include "platform/engine/component.h"

#include "platform/engine/context.h"

namespace tablaro {

// The context cancels a behaviour's timers and steps when its object is destroyed.
Behaviour::~Behaviour() = default;

void Behaviour::invoke(const std::string& name, float delaySeconds, std::function<void()> fn) {
    Context& ctx = context();
    // The clock moves only once per frame, so the delay counts from the current frame's time, not
    // from the moment of the call.
    ctx.scheduler().invoke(this, name, ctx.time(), delaySeconds, std::move(fn));
}

void Behaviour::invokeRepeating(const std::string& name, float delaySeconds, float rateSeconds,
                                std::function<void()> fn) {
    Context& ctx = context();
    ctx.scheduler().invoke(this, name, ctx.time(), delaySeconds, std::move(fn), rateSeconds);
}

void Behaviour::cancelInvoke(const std::string& name) { context().scheduler().cancel(this, name); }
void Behaviour::cancelInvoke() { context().scheduler().cancelAll(this); }
bool Behaviour::isInvoking(const std::string& name) const {
    return context().scheduler().isInvoking(this, name);
}
bool Behaviour::isInvoking() const { return context().scheduler().isInvoking(this); }

StepId Behaviour::startStep(std::function<bool(float)> step) {
    return context().scheduler().startStep(this, std::move(step));
}
// Unlike a timer, a step is stopped by its id alone, so keep the one startStep answered.
void Behaviour::stopStep(StepId id) { context().scheduler().stopStep(id); }

}  // namespace tablaro
