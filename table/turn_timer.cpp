#include "table/turn_timer.h"

#include <algorithm>

#include "platform/engine/context.h"

namespace tablaro {

void TurnTimer::beginTurn() {
    begunAt_ = context().time();
    running_ = true;
    ++turns_;
}

float TurnTimer::remainingSecondsInTurn() const {
    if (!running_) return 0;
    const double left = static_cast<double>(TurnDuration) - (context().time() - begunAt_);
    return static_cast<float>(std::clamp(left, 0.0, static_cast<double>(TurnDuration)));
}

double TurnTimer::quietUntil() const {
    return running_ ? begunAt_ + static_cast<double>(TurnDuration) : std::numeric_limits<double>::infinity();
}

void TurnTimer::update(float) {
    if (!running_ || context().time() - begunAt_ < static_cast<double>(TurnDuration)) return;
    // The turn is over for this timer: exactly one notification, even when the
    // listener begins the next turn from inside it.
    running_ = false;
    if (onTurnTimeIsUp) onTurnTimeIsUp();
}

}  // namespace tablaro
