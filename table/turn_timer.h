#pragma once
// The countdown of one turn, kept on this client's own clock. Every client
// begins the same turn when it receives the turn's announcement, so every
// screen empties the same ring; the listener hears once per begun turn that
// its time is up, and decides whether its own player is concerned.
#include <functional>

#include "platform/engine/component.h"

namespace tablaro {

class TurnTimer : public Behaviour {
public:
    float TurnDuration = 60;  // seconds

    // Starts a new turn: the full duration from now on the context's clock.
    void beginTurn();
    // Seconds left of the current turn (0 once it ran out, or with no turn begun).
    float remainingSecondsInTurn() const;
    bool isTurnActive() const { return running_; }
    // How many turns were begun (a test's handle on "once per begun turn").
    unsigned long long turnsBegun() const { return turns_; }

    // The listener: called once when a begun turn's time reaches 0.
    std::function<void()> onTurnTimeIsUp;

    void update(float deltaTime) override;
    // A running turn's end is when update() next has work.
    double quietUntil() const override;

private:
    double begunAt_ = 0;
    bool running_ = false;
    unsigned long long turns_ = 0;
};

}  // namespace tablaro
