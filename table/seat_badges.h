#pragma once
// What the table tells about each seat beside its picture: a badge with the
// number of cards in that seat's hand, kept up to date every frame from the
// match's hands while a match runs. The local seat's badge counts the hand
// at the bottom too, so every count on the table means the same thing.
#include "platform/engine/component.h"

namespace tablaro {

class GameObject;
class PhotonManager;

class SeatCardCountBadges : public Behaviour {
  public:
    PhotonManager* table = nullptr;
    static constexpr const char* BADGE = "CardCount";  // child of each seat view's root

    void update(float deltaTime) override;

    // The badge of a seat view's root, made on first use.
    static GameObject& badgeOf(GameObject& seatRoot);
};

}  // namespace tablaro
