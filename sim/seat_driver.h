#pragma once
// Plays a human seat through the local player's own operations (the ones the
// buttons and the drag call): lays, draws, names colours, makes or forgets the
// call, presses the challenge button and answers a draw four. Its choices are
// the bots' (rooms/bot_rules.h); its pauses come from its own generator.
#include <cstdint>

#include "platform/engine/random.h"

namespace tablaro {

class PhotonManager;

struct DriverOptions {
    uint64_t seed = 1;
    double forgetCall = 0;         // chance of leaving the call out with two cards
    double challengeChance = 1.0;  // chance of pressing a shown challenge button
    float minThink = 0.5f, maxThink = 2.5f;  // seconds before an act
};

class SeatDriver {
public:
    SeatDriver(PhotonManager& table, DriverOptions options);
    // Looks at the table once (after a frame) and acts when its pause is over.
    void poll(double now);

    int acts() const { return acts_; }
    int forgottenCalls() const { return forgotten_; }

private:
    enum class Pending { None, Turn, Colour, DrawFour, Challenge };
    bool due(Pending what, double now);
    void play();

    PhotonManager& table_;
    DriverOptions options_;
    Random random_;
    Pending pending_ = Pending::None;
    double dueAt_ = 0;
    int32_t wildColour_ = 0;
    int acts_ = 0;
    int forgotten_ = 0;
};

}  // namespace tablaro
