#pragma once
// Plays a human seat through the local player's own operations (the ones the
// buttons and the drag call): lays, draws, names colours, makes or forgets the
// call, presses the challenge button and answers a draw four. Its choices are
// the bots' (rooms/bot_rules.h); its pauses come from its own generator.
#include <cstdint>
#include <functional>

#include "platform/engine/random.h"

namespace tablaro {

class PhotonManager;

struct DriverOptions {
    uint64_t seed = 1;
    double forgetCall = 0;         // chance of leaving the call out with two cards
    double challengeChance = 1.0;  // chance of pressing a shown challenge button
    float minThink = 0.5f, maxThink = 2.5f;  // seconds before an act
    // Before each of its turns the seat leaves, or loses its connection, with
    // these chances; with idleRate it lets a turn, a colour choice or a
    // draw-four question run out without acting.
    double leaveRate = 0, dropRate = 0, idleRate = 0;
};

enum class SeatDeparture { Leave, Drop };

class SeatDriver {
public:
    SeatDriver(PhotonManager& table, DriverOptions options);
    // Carries out a departure the driver chose; without it the driver never
    // departs. `mayDepart` answers whether this seat may go now (the harness
    // keeps one person at the table).
    std::function<void(SeatDeparture)> depart;
    std::function<bool()> mayDepart;
    bool gone() const { return gone_; }
    // Looks at the table once (after a frame) and acts when its pause is over.
    void poll(double now);
    // The time before which poll() would do nothing, as of its last call:
    // when its pause ends, infinity with nothing to do, minus infinity when a
    // poll could draw from its generator.
    double quietUntil() const;

    int acts() const { return acts_; }
    int forgottenCalls() const { return forgotten_; }
    int leaves() const { return leaves_; }
    int drops() const { return drops_; }
    int idles() const { return idles_; }

private:
    enum class Pending { None, Turn, Colour, DrawFour, Challenge };
    bool due(Pending what, double now);
    // A new question for the seat: the driver may depart or stay idle on it.
    // True when the driver acts on it.
    bool decideOn(Pending what);
    Pending wanted() const;
    void play();

    PhotonManager& table_;
    DriverOptions options_;
    Random random_;
    Pending pending_ = Pending::None;
    double dueAt_ = 0;
    int32_t wildColour_ = 0;
    int acts_ = 0;
    int forgotten_ = 0;
    int leaves_ = 0, drops_ = 0, idles_ = 0;
    bool gone_ = false;
    bool idle_ = false;  // the current question is let run out
};

}  // namespace tablaro
