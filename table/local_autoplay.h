#pragma once
// Plays the local seat with the bots' decisions (rooms/bot_rules.h), so that
// a whole match runs without a person: laying a card goes through the touch
// screen as a finger would (press on the card, drag it a unit up, let go),
// drawing is a tap on the deck, and the colour, call and challenge choices
// press the table's own buttons' operations. Used by the screenshot mode.
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"

namespace tablaro {

class GameObject;
class PhotonManager;

class LocalSeatAutoplay : public Behaviour {
  public:
    PhotonManager* table = nullptr;
    uint64_t seed = 7;
    float minThink = 0.8f, maxThink = 2.0f;  // seconds before each act

    void update(float deltaTime) override;
    double quietUntil() const override { return -std::numeric_limits<double>::infinity(); }

    int acts() const { return acts_; }
    int dragsLaid() const { return drags_; }

  private:
    enum class Pending { None, Turn, Colour, DrawFour, Challenge };
    bool due(Pending what);
    void playTurn();
    // Presses where the card shows on top, drags it up and lets go over the
    // next frames; false when no visible point of the card is found.
    bool startDrag(GameObject* card);
    bool tapDeck();
    void gestureStep();

    Random random_{7};
    bool seeded_ = false;
    Pending pending_ = Pending::None;
    double dueAt_ = 0;
    int32_t wildColour_ = 0;
    int gesture_ = 0;  // frames of a running gesture still to feed
    Vec2 from_{}, to_{};
    int acts_ = 0, drags_ = 0;
};

}  // namespace tablaro
